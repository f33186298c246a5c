// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement run's rows in the measurement journal
// (history/measurement_journal.h), and an interrupted run brought back onto
// the measurement page.
//
// TRunJournal is the page's writer of the measurement journal
// (history/journal_writer.h): the measuring worker hands it the run and
// each row (a lock and a push, nothing more) and goes on with its
// exchanges and pauses as before. The commits (once a second at most, each
// under a deadline), the history's open and close happen on the writer's
// thread, so a slow disk, a locked file or a history server that does not
// answer never lengthens a cycle. The history is opened for each run and
// closed after the run's end: a closed history holds no lock between runs.
//
//   page.Journal().Begin(location, locationError, run);  // worker
//   page.Journal().Append(row);                          // each row
//   page.Journal().End();  // after the run's own boxes
//
// A history that cannot be opened, or a run whose rows could not all be
// committed by its end, is told once, after the run's boxes, in a warning
// that says why; the run itself is never stopped by the journal. The page
// owns its journal: when the window closes, what the history has not taken
// within a few seconds is kept beside the local history and written at the
// next start.
#pragma once

#include <QString>
#include <memory>

#include "history/journal_writer.h"

class TJournalWarnings;
class TMeasurementPage;
class TStation;

class TRunJournal {
 public:
  TRunJournal();
  ~TRunJournal();  // Stop(kCloseMs): the writer's thread is ended
  TRunJournal(const TRunJournal&) = delete;
  TRunJournal& operator=(const TRunJournal&) = delete;

  // The longest the window's closing waits for the history.
  static constexpr int kCloseMs = 3000;

  // A run begins (`locationError`: the settings name no usable history;
  // nothing is written then and the warning says so).
  void Begin(const History::TLocation& location, const QString& locationError, const History::TRun& run);
  void Append(const History::TRunRow& row);
  // The run has ended (stopped, or ended by its failure: both are stopped).
  void End();

  // Runs handed over whose end has not yet been written (and told, when it
  // failed). WaitIdle serves the event loop until none is left; false after
  // `timeoutMs`. For tests.
  int Pending() const { return writer_.Pending(); }
  bool WaitIdle(int timeoutMs);
  // Ends the writer (the window closes): false with the reason when rows
  // were lost.
  bool Stop(int withinMs, QString* error = nullptr) { return writer_.Stop(withinMs, error); }

  // The warning's text for a run whose rows are not all in the history.
  static QString FailureText(const QString& reason);

 private:
  // Before the writer: it outlives the writer's thread, which Stop() ends.
  std::unique_ptr<TJournalWarnings> warnings_;
  History::TJournalWriter writer_;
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
