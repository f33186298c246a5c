// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement journal: every row of a measurement run goes into the
// history as it is measured, so that a crash, a power cut or a pulled
// adapter loses at most the last second of it. The window's measurement and
// vks4250 log write it; the window and the tool read it back.
//
//   TMeasurementJournal journal;            // one per thread that writes
//   if (!journal.Open(location)) note(journal.ErrorText());
//   QList<TRun> marked;
//   journal.MarkInterrupted(&marked);       // runs whose program died
//   TRun run;  run.port = "COM3";  run.writer = TRunWriter::Logger;  ...
//   journal.Begin(&run);                    // run.id, the owner filled in
//   journal.Append(row);                    // committed at least once a second
//   if (journal.DueInMs() <= pause) journal.Flush();  // before a long pause
//   journal.End(TRunEnd::Stopped);
//
// A run without an end belongs to its owner: this host, the process and the
// moment that process started (so that a process number used again after it
// is not taken for it). Once the owner is gone the run is interrupted:
// MarkInterrupted() closes it as such, with the time of its last committed
// row as its end; its rows stay as they were committed.
//
// The tables (schema version 2 of the history):
//   history_runs      id, started, ended (ms since the epoch, the computer's
//                     clock; ended NULL while open), ending ("stopped",
//                     "interrupted"; NULL while open), port, writer
//                     ("window", "logger"), host, pid, owner,
//                     instrument_clock (the instrument's clock at the start,
//                     its wall time as UTC seconds), chN_measured,
//                     chN_sensor_code, chN_sensor, chN_class, chN_unit,
//                     row_count (rows committed)
//   history_run_rows  run_id, seq (1, 2, ... in the run), taken (ms since the
//                     epoch), ch1, ch2 (NULL: no value), flags (1 an error
//                     answer, 2 a gap in the line), note; key (run_id, seq)
//
// No call throws; a failure returns false with a Russian sentence in
// ErrorText(). Rows whose commit failed (the file locked, the disk full,
// the server gone) stay waiting in memory and go with the next commit, tried
// once a second; a server's connection is then made anew. A journal is used
// on the thread that opened it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "history_store.h"

class QSqlError;

namespace History {

enum class TRunWriter { Window, Logger };
enum class TRunEnd { Open, Stopped, Interrupted };
QString RunWriterWord(TRunWriter writer);  // "window", "logger"
QString RunEndWord(TRunEnd end);           // "", "stopped", "interrupted"
QString RunEndText(TRunEnd end);           // Russian: "идёт", "остановлена", "прервана"

// A channel of a run and its sensor as read at the start.
struct TRunChannel {
  bool measured = false;
  int sensorCode = -1;  // -1: not read
  QString sensor;       // the sensor's name
  int sensorClass = -1; // -1: not read
  QString unit;         // "°C", "мВ", "Ом"
};

struct TRun {
  qint64 id = 0;
  QDateTime started;  // the computer's clock (UTC); now when Begin() is given none
  QDateTime ended;    // invalid while open
  TRunEnd end = TRunEnd::Open;
  QString port;
  TRunWriter writer = TRunWriter::Window;
  std::array<TRunChannel, 2> channels;
  QDateTime instrumentClock;  // the instrument's clock at the start (wall time as UTC); invalid: not read
  int instrument = 0;  // the instrument's number; 0: not read
  // The owner while open (Begin() fills them in).
  QString host;
  qint64 pid = 0;
  QString owner;
  qint64 rows = 0;  // rows committed
};

struct TRunRow {
  enum TFlag { ErrorAnswer = 1, LineGap = 2 };
  qint64 seq = 0;    // 1, 2, ... in the run (Append() numbers them)
  QDateTime taken;   // the computer's clock
  std::array<std::optional<double>, 2> values;  // none: no value (a gap)
  int flags = 0;
  QString note;      // the error answer or the line's failure, as told to the operator
};

// Rows are committed when the oldest one waiting is this old, at Flush()
// and at End(), and when this many are waiting.
inline constexpr qint64 kJournalCommitMs = 1000;
inline constexpr int kJournalMostWaiting = 8192;
// While the history cannot be written, at most this many rows wait in
// memory (about two days at a row a second); past it the oldest are let go
// and counted (RowsDropped()): the logger's CSV still has them.
inline constexpr int kJournalMostKept = 200'000;

// This process as the owner of a run, and whether an owner still runs on
// this host.
QString ThisHost();
QString ThisOwner();
bool OwnerAlive(const QString& host, qint64 pid, const QString& owner);

// The CSV of a run's rows: time (the computer's local time, ISO 8601 with
// milliseconds and the offset from UTC), each measured channel's value ("ch1 (°C)"; 4 decimals at
// most, empty for none), status ("", "error", "gap") and note.
QStringList RunCsvHeader(const TRun& run);
QStringList RunCsvRow(const TRun& run, const TRunRow& row);

// The folder of rows that could not be written before their program ended:
// beside the local history file (DefaultFile()).
QString UnwrittenFolder();

class TMeasurementJournal {
 public:
  // `clock`: milliseconds of a steady clock, for the commit's timing (tests
  // give their own); none: the system's steady clock.
  explicit TMeasurementJournal(std::function<qint64()> clock = {}, int mostKept = kJournalMostKept);
  ~TMeasurementJournal();  // commits what waits; an open run stays open
  TMeasurementJournal(const TMeasurementJournal&) = delete;
  TMeasurementJournal& operator=(const TMeasurementJournal&) = delete;

  // Reading only (`access` Read) never writes: a history of an earlier
  // schema reads as it is, one without runs as having none.
  bool Open(const TLocation& location, TAccess access = TAccess::Write);
  void Close();
  bool IsOpen() const { return store_.IsOpen(); }
  const QString& ErrorText() const { return error_; }
  const TLocation& Location() const { return store_.Location(); }

  // --- Writing one run at a time.
  // Starts a run: `run` gets its id, start and owner.
  bool Begin(TRun* run);
  // Adds a row to the run (its seq given here); commits when due.
  bool Append(const TRunRow& row);
  // Commits the rows waiting.
  bool Flush();
  // Milliseconds until the rows waiting must be committed (0: now; a large
  // number when none waits): a writer about to pause longer calls Flush().
  qint64 DueInMs() const;
  // Commits and closes the run.
  bool End(TRunEnd how);
  qint64 RunId() const { return runId_; }
  qint64 RowsAppended() const { return seq_; }
  int RowsWaiting() const { return static_cast<int>(waiting_.size()); }
  // Commits only at Flush() and End(), never inside Append(): a writer that
  // puts each commit under a deadline of its own.
  void HoldCommits(bool hold) { hold_ = hold; }
  // Makes a lost server connection anew (nothing to do for a file or a
  // connection that stands); Flush() and End() do it too.
  bool Reconnect();
  // Rows let go because too many waited (kJournalMostKept).
  qint64 RowsDropped() const { return dropped_; }
  // See THistoryStore::Canceller(): a writer's watchdog cuts short a
  // statement past its deadline.
  std::function<void()> Canceller() const { return store_.Canceller(); }

  // --- What could not be written before the program ends.
  // The run's rows still waiting, and its end when `how` is not Open, go
  // into a file beside the local history (UnwrittenFolder()), to be written
  // by the next MarkInterrupted() on the same history; the run is then let
  // go here. False when even that file could not be written.
  bool SaveUnwritten(TRunEnd how, QString* file = nullptr);

  // --- Reading and closing runs.
  // Open runs of this host whose owner is gone.
  bool AbandonedRuns(QList<TRun>* runs);
  // Writes first what an earlier program could not (SaveUnwritten()); then
  // closes each of those as interrupted, its end the time of its last
  // committed row; `marked` (optional) gets them as closed. The one call of
  // the window's start and of vks4250 log; each closes only the runs of its
  // own kind (`writer`; none: every run), so that the window still finds its
  // own to offer them for restoring, whoever starts first.
  bool MarkInterrupted(QList<TRun>* marked = nullptr, std::optional<TRunWriter> writer = std::nullopt);
  // Runs that overlap [from, to) (an invalid bound: none), newest first.
  bool Runs(const QDateTime& from, const QDateTime& to, QList<TRun>* runs);
  bool RunOf(qint64 id, TRun* run);
  // `count` rows of a run after row `afterSeq` (0: from the first), in order.
  bool Rows(qint64 run, qint64 afterSeq, int count, QList<TRunRow>* rows);
  // Every row of a run in order, a page at a time; `take` returns false to
  // stop (then true is returned).
  bool ForEachRow(qint64 run, const std::function<bool(const TRunRow&)>& take);
  // A run as CSV (RunCsvHeader/Row) or as a workbook of the same columns,
  // written whole under a temporary name and renamed into place.
  bool ExportCsv(qint64 run, const QString& path);
  bool ExportWorkbook(qint64 run, const QString& path);

 private:
  bool Fail(const QString& text);
  bool FailSql(const QSqlError& error);
  qint64 Now() const;
  bool WriteUnwritten();

  THistoryStore store_;
  std::function<qint64()> clock_;
  QString error_;
  qint64 runId_ = 0;
  qint64 seq_ = 0;
  int mostKept_;
  bool hold_ = false;
  QDateTime endedAt_;  // when End() was first asked for
  qint64 dropped_ = 0;
  std::vector<TRunRow> waiting_;
  qint64 oldestWaiting_ = 0;  // clock_ at the first row waiting, or at the last failed commit
  bool failing_ = false;      // the last commit failed
  bool reconnect_ = false;    // the server's connection is made anew before the next commit
};

}  // namespace History
