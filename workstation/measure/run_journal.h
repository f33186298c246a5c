// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement run's rows in the measurement journal
// (history/measurement_journal.h), and an interrupted run brought back onto
// the measurement page.
//
// TRunJournal writes on a thread of its own: the measuring worker hands it
// the run and each row (a lock and a push, nothing more) and goes on with
// its exchanges and pauses as before. The journal's commits (once a second
// at most, at the end) and its open and close happen there, so a slow disk,
// a locked file or a history server that does not answer never lengthens a
// cycle. The thread opens the history for each run and closes it after the
// run's end: a closed history holds no lock between runs.
//
//   TRunJournal::Instance().Begin(location, locationError, run);  // worker
//   TRunJournal::Instance().Append(row);                          // each row
//   TRunJournal::Instance().End();  // after the run's own boxes
//
// A history that cannot be opened, or a run whose rows could not all be
// committed by its end, is told once, after the run's boxes, in a warning
// that says why; the run itself is never stopped by the journal.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "history/measurement_journal.h"

class TMeasurementPage;
class TStation;

class TRunJournal {
 public:
  static TRunJournal& Instance();
  TRunJournal();
  ~TRunJournal();  // writes what was handed over, then ends its thread
  TRunJournal(const TRunJournal&) = delete;
  TRunJournal& operator=(const TRunJournal&) = delete;

  // A run begins (`locationError`: the settings name no usable history;
  // nothing is written then and the warning says so).
  void Begin(const History::TLocation& location, const QString& locationError, const History::TRun& run);
  void Append(const History::TRunRow& row);
  // The run has ended (stopped, or ended by its failure: both are stopped).
  void End();

  // Runs handed over whose end has not yet been written (and told, when it
  // failed). WaitIdle serves the event loop until none is left; false after
  // `timeoutMs`. For tests and the shutdown.
  int Pending() const { return pending_.load(); }
  bool WaitIdle(int timeoutMs);

  // The warning's text for a run whose rows are not all in the history.
  static QString FailureText(const QString& reason);

 private:
  struct TBegin {
    History::TLocation location;
    QString locationError;
    History::TRun run;
  };
  struct TEnd {};
  using TJob = std::variant<TBegin, History::TRunRow, TEnd>;

  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> jobs_;
  bool ending_ = false;
  std::atomic<int> pending_{0};
  std::thread thread_;
};

// A channel's chart title and column header as the run shows them from its
// set-up read (an empty unit: the class not read yet).
QString RunGraphTitle(int channel, const History::TRunChannel& set);
QString RunColumnHeader(int channel, const History::TRunChannel& set);

// Start-up: the window's runs whose program died are closed as interrupted
// and each is offered once ("ВОПРОС", Yes/No); Yes fills the page with it.
// `database`: [History] Database= of the settings. True when a run was
// restored.
bool OfferInterruptedRuns(const QString& database, TMeasurementPage* page, TStation& station);

// Fills the page with a run of the journal as a results file does (titles,
// headers, rows, statistics, charts); false when the journal failed.
bool FillPageFromRun(History::TMeasurementJournal& journal, const History::TRun& run, TMeasurementPage* page);
