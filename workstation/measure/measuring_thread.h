// TMeasuringThread: the measurement run, the one device worker that runs
// until it is told to stop. It runs in the frame of TExchangeSession (lock,
// status texts, link recheck, port, one failure box, port closed, unlock)
// with the page's own opening and closing steps: the start and stop buttons
// change places and the channel boxes stay disabled while it runs.
//
// Set-up: the sensor code and class of each measured channel give the chart
// titles and column headers; then the view is cleared and a pause lets the
// instrument settle. Each cycle then asks for the current value of each
// measured channel, fills one table row (the first channel of the cycle owns
// it) and pauses for Period ms. The stop request is looked at once per
// cycle, before its first exchange, so a cycle always completes.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/worker.h"

class TExchangeSession;
class TMeasurementPage;
class TStation;

class TMeasuringThread : public TWorker {
 public:
  // What a run is given when it starts.
  struct TRun {
    uint16_t Period = 950;      // pause at the end of every cycle, ms
    int32_t Channel1Flag = -1;  // 0: channel 1 is measured, -1: not
    int32_t Channel2Flag = -1;
    int StartPause = 2000;  // pause before the first cycle, ms
  };

  TMeasuringThread(TStation& station, TMeasurementPage* page, TRun run);

 protected:
  void Execute() override;

 private:
  // A set-up read of a channel's sensor code or class, checked as an index
  // of its table (SensorCodeAnswer, SensorClassAnswer); an answer that
  // names nothing is a device failure with the check's reason.
  using TIndexCheck = QString (*)(const QByteArray& answer, int* value);
  bool ReadIndex(const QByteArray& data, TIndexCheck check, int* value);
  bool SetUp();
  // One cycle; false ends the run with the recorded failure.
  bool Cycle(int& row);
  bool Measure(int channel, int row, bool ownsRow);

  TStation& station_;
  TMeasurementPage* page_;
  TRun run_;
  TExchangeSession* session_ = nullptr;
};
