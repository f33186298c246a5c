// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one channel's configuration from the instrument into its page:
// sensor, number, precision, averaging, and for the user sensor the whole
// user sensor block in six pieces, each announced by its length.
#pragma once

#include "exchange/worker_frame.h"
#include "instrument/user_sensor_block.h"

class TChannelEditor;

// The channel's values as the instrument answers them; the write reads
// them back through it too, for the audit trail.
class TChannelExchange : public TExchangeWorker {
 protected:
  TChannelExchange(TStation& station, QString action, int channel)
      : TExchangeWorker(station, std::move(action)), channel_(channel) {}

  // One byte parameter of the channel as a whole decimal number.
  bool ReadByte(int address, int& value);
  // The whole user sensor block, its six pieces each announced by its length.
  bool ReadUserBlock(UserSensorBlock::TImage* image);

  const int channel_;
};

class TChannalConfReceiving : public TChannelExchange {
 public:
  // The page of the channel is fixed for the whole operation, whatever page
  // comes to the front meanwhile.
  TChannalConfReceiving(TStation& station, TChannelEditor* editor);

 protected:
  bool Sequence() override;

 private:
  TChannelEditor* editor_;
  UserSensorBlock::TImage image_{};
};
