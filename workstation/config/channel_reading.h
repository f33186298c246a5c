// Reading one channel's configuration from the instrument into its page:
// sensor, number, precision, averaging, and for the user sensor the whole
// user sensor block in six pieces, each announced by its length.
#pragma once

#include "exchange/worker_frame.h"
#include "user_sensor_block.h"

class TChannalConfReceiving : public TExchangeWorker {
 public:
  // `channel` is fixed for the whole operation, whatever page comes to the
  // front meanwhile.
  TChannalConfReceiving(TMainWindow* window, int channel);

 protected:
  bool Sequence() override;

 private:
  // One byte parameter of the channel as a whole decimal number.
  bool ReadByte(int address, int& value);

  int channel_;
  UserSensorBlock::TImage image_{};
};
