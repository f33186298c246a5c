// TMeasuringThread: the measurement run, the one worker that runs until it is
// told to stop. It opens and closes like the other device workers (lock,
// status texts, link recheck, port, one failure box, port closed, unlock),
// but with its own steps: the start and stop buttons change places and the
// channel boxes stay disabled while it runs, and it clears the slot
// MeasuringThread itself.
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

class TMainWindow;
class TMeasurementPage;

class TMeasuringThread : public TWorker {
 public:
  TMeasuringThread(TMainWindow* window, TMeasurementPage* page);

  double RunAverage1 = 0;  // running average of channel 1 in this run
  double RunAverage2 = 0;
  uint16_t Period = 950;      // pause at the end of every cycle, ms
  int32_t Channel1Flag = -1;  // 0: channel 1 is measured, -1: not
  int32_t Channel2Flag = -1;
  int StartPause = 2000;  // pause before the first cycle, ms

 protected:
  void Execute() override;

 private:
  enum class TFailure { None, Port, Device, Program };

  // One exchange; a port failure is recorded.
  bool Exchange(uint8_t command, const QByteArray& data, QByteArray& answer);
  // A set-up read of one byte parameter of a channel: a whole number within
  // 0..count-1; a number beyond is a device failure with `reason`.
  bool ReadIndex(const QByteArray& data, int count, const QString& reason, int* value);
  bool SetUp();
  // One cycle; false ends the run with the recorded failure.
  bool Cycle(int& row);
  bool Measure(int channel, int row, bool ownsRow);
  bool DeviceFailure(const QByteArray& answer, const QString& reason);
  void ReportFailure();

  TMainWindow* window_;
  TMeasurementPage* page_;
  TFailure failure_ = TFailure::None;
  QByteArray failedAnswer_;
  QString failureText_;  // device: the reason (empty: the answer's own); program: what failed
};
