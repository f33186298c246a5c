// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement journal written from a thread of its own, so that
// measuring never waits on the history: the measuring side hands over the
// run and each row (a lock and a push) and goes on at its pace, whatever the
// disk or the server does. The window's measurement and vks4250 log both
// write through it.
//
//   TJournalWriter writer(onEnded);          // onEnded(run, failure) on the writer's thread
//   writer.Begin(location, run);             // the history opened for the run
//   writer.WaitBegun(&run, &error, ms);      // optional: the run's id, or why not
//   writer.Append(row);  ...                 // committed at least once a second
//   writer.End(TRunEnd::Stopped);            // the history closed after the run
//   writer.Stop(2000);                       // the program ends
//
// Every statement has a deadline (kStatementDeadlineMs): one still under way
// then is cut short (THistoryStore::Canceller) and fails like any other;
// the rows wait (at most kJournalMostKept in memory) and go with the next
// commit a second later, a server's connection made anew. A run whose end
// cannot be written, and whatever still waits when the writer is stopped,
// goes into a file of unwritten rows beside the local history
// (TMeasurementJournal::SaveUnwritten), written by the next start: nothing
// handed over is lost while that file can be written. Stop(ms) returns
// within about `ms` whatever the history does.
#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "measurement_journal.h"

namespace History {

inline constexpr int kStatementDeadlineMs = 5000;

// What the writer's owner may show: whether rows wait, and why.
struct TWriterState {
  qint64 runId = 0;      // the run being written (0: none begun)
  qint64 waiting = 0;    // rows handed over and not yet in the history
  qint64 dropped = 0;    // rows let go because too many waited
  QString failure;       // why rows wait; empty while they go through
};

class TJournalWriter {
 public:
  // Told on the writer's thread when a run has ended: `failure` is empty
  // when its rows and its end are in the history, else why not (and where
  // they were kept instead).
  using TEnded = std::function<void(const TRun& run, const QString& failure)>;

  explicit TJournalWriter(TEnded ended = {}, int statementMs = kStatementDeadlineMs, int mostKept = kJournalMostKept);
  ~TJournalWriter();  // Stop(kStatementDeadlineMs)
  TJournalWriter(const TJournalWriter&) = delete;
  TJournalWriter& operator=(const TJournalWriter&) = delete;

  // A run begins (`locationError`: the settings name no usable history;
  // nothing is written then and the run's end tells so).
  void Begin(const TLocation& location, const TRun& run, const QString& locationError = {});
  // Waits for the last Begin(): true with the run (its id, start and owner
  // filled in), else false with the reason in `error`.
  bool WaitBegun(TRun* run, QString* error, int timeoutMs);
  void Append(const TRunRow& row);
  // The run has ended.
  void End(TRunEnd how = TRunEnd::Stopped);

  TWriterState State() const;
  // Runs handed over whose end has not yet been told.
  int Pending() const;
  // Ends the writer: what was handed over is written if that can be done
  // within `withinMs`; a statement still under way then is cut short and
  // what waits is saved for the next start. False, with the reason in
  // `error`, when rows could not be written nor saved; `saved` gets the
  // file of unwritten rows when one was made.
  bool Stop(int withinMs, QString* error = nullptr, QString* saved = nullptr);

 private:
  struct TBegin {
    TLocation location;
    QString locationError;
    TRun run;
  };
  struct TEnd {
    TRunEnd how;
  };
  using TJob = std::variant<TBegin, TRunRow, TEnd>;
  using TClock = std::chrono::steady_clock;

  void Write();
  void Watch();
  // Runs one piece of work on the history under the statement deadline.
  bool Guarded(const std::function<bool()>& work);
  void Publish(const QString& failure);

  TEnded ended_;
  const int statementMs_;
  const int mostKept_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> jobs_;
  bool stopping_ = false;
  TClock::time_point stopBy_ = TClock::time_point::max();
  int pending_ = 0;
  qint64 queuedRows_ = 0;
  TWriterState state_;
  // The last Begin()'s outcome.
  bool beginDone_ = false;
  TRun begun_;
  QString beginError_;
  // Lost rows or a failed save at the stop.
  QString stopError_, saved_;

  // The statement under way, for the watchdog.
  std::mutex guardMutex_;
  std::condition_variable guardWake_;
  std::function<void()> cancel_;
  bool inside_ = false;
  TClock::time_point deadline_;
  bool watching_ = true;

  std::unique_ptr<TMeasurementJournal> journal_;  // the writer's thread only
  std::thread writer_, watchdog_;
};

}  // namespace History
