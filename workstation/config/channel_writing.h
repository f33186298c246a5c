// Writing one channel's configuration from its page to the instrument:
// sensor code, number, precision, averaging, the class the sensor implies,
// and for the user sensor the whole user sensor block in six pieces.
#pragma once

#include <QString>

#include "exchange/worker_frame.h"
#include "instrument/user_sensor_block.h"

class TChannelEditor;

class TChannalConfSending : public TExchangeWorker {
 public:
  // The page of the channel is fixed for the whole operation, whatever page comes to the
  // front meanwhile.
  TChannalConfSending(TStation& station, TChannelEditor* editor);

  // What the page would write. `problem` is empty when every field holds a
  // value the instrument can take; otherwise it names the first field that
  // does not, in the operator's words. On the user-interface thread.
  struct TChannelValues {
    int sensor = -1;
    int sensorNumber = 0;
    int precision = 0;
    int averaging = 0;
    int sensorClass = 0;
    bool user = false;
    UserSensorBlock::TImage block{};
    QString problem;
  };
  static TChannelValues Collect(const TChannelEditor& editor);

 protected:
  // The values are taken once, before the first request, so that a field
  // the instrument cannot take stops the operation with the instrument
  // unchanged, and what is written is what was checked.
  bool Validate() override;
  bool Sequence() override;

 private:
  TChannelEditor* editor_;
  int channel_;
  TChannelValues values_;
};
