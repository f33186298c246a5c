// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one channel's configuration from the instrument into its page:
// sensor, number, precision, averaging, and for the user sensor the whole
// user sensor block in six pieces, each announced by its length.
#pragma once

#include "exchange/worker_frame.h"
#include "instrument/user_sensor_block.h"

class TChannelEditor;

class TChannalConfReceiving : public TExchangeWorker {
 public:
  // The page of the channel is fixed for the whole operation, whatever page
  // comes to the front meanwhile.
  TChannalConfReceiving(TStation& station, TChannelEditor* editor);

 protected:
  bool Sequence() override;

 private:
  // One byte parameter of the channel as a whole decimal number.
  bool ReadByte(int address, int& value);

  TChannelEditor* editor_;
  int channel_;
  UserSensorBlock::TImage image_{};
};
