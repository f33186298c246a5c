// SPDX-License-Identifier: GPL-3.0-or-later
// TMeasuringThread: the measurement run, the one device worker that runs
// until it is told to stop. An exchange worker (lock, status texts, link
// recheck, port, one failure box, port closed, unlock) with the page's own
// opening and closing steps: the start and stop buttons change places and
// the channel boxes stay disabled while it runs.
//
// Set-up: the sensor code and class of each measured channel give the chart
// titles and column headers; then the view is cleared and a pause lets the
// instrument settle. Each cycle then asks for the current value of each
// measured channel, fills one table row (the first channel of the cycle owns
// it) and pauses for Period ms. The stop request is looked at once per
// cycle, before its first exchange, so a cycle always completes.
//
// Every row goes into the measurement journal (run_journal.h) as it is made:
// the run begins there after the set-up (its channels and their sensors as
// read), each completed cycle hands over its row, a row the failing second
// channel left incomplete goes with the error flag, and the run ends there
// as stopped after its own boxes, whether stopped or failed. The hand-over
// is a push into the journal's queue: the exchanges and pauses stay as they
// were.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "exchange/worker_frame.h"
#include <memory>

#include "history/live_limits.h"
#include "history/measurement_journal.h"

class TMeasurementPage;
class TStation;

class TMeasuringThread : public TExchangeWorker {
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
  void OpeningStep() override;
  void FinishingStep() override;
  void ClosingStep() override;
  // The set-up, then cycles until a stop or a failure.
  bool Sequence() override;
  QString InterruptedText() const override { return QStringLiteral("Измерение прервано"); }

 private:
  // A set-up read of a channel's sensor code or class, checked as an index
  // of its table (SensorCodeAnswer, SensorClassAnswer); an answer that
  // names nothing is a device failure with the check's reason.
  using TIndexCheck = QString (*)(const QByteArray& answer, int* value);
  bool ReadIndex(const QByteArray& data, TIndexCheck check, int* value);
  bool SetUp();
  // The limits of this instrument's measured channels, if any.
  void LoadLimits();
  static constexpr int kLimitsLoadMs = 2000;
  // One cycle; false ends the run with the recorded failure.
  bool Cycle(int& row);
  bool Measure(int channel, int row, bool ownsRow);

  TMeasurementPage* page_;
  TRun run_;
  // The journal: where (read from the settings when the run is made), the
  // run as begun, the row of the cycle in progress.
  History::TLocation location_;
  QString locationError_;
  History::TRun journalRun_;
  // The limits of the measured channels (history/live_limits.h), the
  // page's; none when the instrument's number is not known.
  History::TLiveLimits* limits_ = nullptr;
  bool journalBegun_ = false;
  History::TRunRow row_;
  bool rowMade_ = false;
};
