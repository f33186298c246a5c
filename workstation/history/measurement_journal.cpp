// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement journal: runs and their rows in the history, committed at
// least once a second; runs whose program died closed as interrupted.
#include "measurement_journal.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <chrono>
#include <cmath>

#include "archive_csv.h"
#include "history_impl.h"
#include "instrument/measurement_numbers.h"
#include "platform/process_info.h"
#include "platform/xlsx_workbook.h"

namespace History {

namespace {

// Seven bound values per row, matching one "(?, ?, ?, ?, ?, ?, ?)" group in InsertSql and the bind
// offsets in Flush.
constexpr int kRowColumns = 7;
// Rows per INSERT, so a full batch binds 64 × 7 = 448 values.
constexpr int kRowsAtOnce = 64;
// Rows read per page by ForEachRow.
constexpr int kPageRows = 4096;
// A sheet holds 1048576 rows, and one of them is the header.
constexpr qint64 kWorkbookRows = 1048576 - 1;

// This order fixes the indices RunOfQuery reads: 0 is id and 20 is row_count, with index 21 added
// by RunColumns.
const char* const kRunColumns =
    "id, started, ended, ending, port, writer, host, pid, owner, instrument_clock, "
    "ch1_measured, ch1_sensor_code, ch1_sensor, ch1_class, ch1_unit, "
    "ch2_measured, ch2_sensor_code, ch2_sensor, ch2_class, ch2_unit, row_count";

// The columns of a run as this history has them: before version 6 a run
// has no instrument's number.
QString RunColumns(int version) {
  // NULL keeps index 21 present in older histories, where RunOfQuery reads it as instrument 0.
  return QLatin1String(kRunColumns) + (version >= 6 ? QStringLiteral(", instrument") : QStringLiteral(", NULL"));
}

QDateTime TimeOfMs(const QVariant& ms) {
  // A NULL column gives an invalid time; any other value is read as UTC milliseconds.
  return ms.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC);
}

TRun RunOfQuery(const QSqlQuery& q) {
  TRun run;
  run.id = q.value(0).toLongLong();
  run.started = TimeOfMs(q.value(1));
  run.ended = TimeOfMs(q.value(2));
  // Any ending other than the two words, NULL included, reads as a run still open.
  const QString ending = q.value(3).toString();
  run.end = ending == RunEndWord(TRunEnd::Stopped)       ? TRunEnd::Stopped
            : ending == RunEndWord(TRunEnd::Interrupted) ? TRunEnd::Interrupted
                                                         : TRunEnd::Open;
  run.port = q.value(4).toString();
  // Any writer other than the logger's word reads as the window.
  run.writer = q.value(5).toString() == RunWriterWord(TRunWriter::Logger) ? TRunWriter::Logger : TRunWriter::Window;
  run.host = q.value(6).toString();
  run.pid = q.value(7).toLongLong();
  run.owner = q.value(8).toString();
  if (!q.value(9).isNull()) run.instrumentClock = TimeOfStamp(q.value(9).toLongLong());
  for (int c = 0; c < 2; ++c) {
    TRunChannel& ch = run.channels[static_cast<std::size_t>(c)];
    // Channel 1's five columns start at 10 and channel 2's at 15.
    const int at = 10 + c * 5;
    ch.measured = q.value(at).toInt() != 0;
    // A NULL code or class reads as -1, the same marker that Begin writes as NULL.
    ch.sensorCode = q.value(at + 1).isNull() ? -1 : q.value(at + 1).toInt();
    ch.sensor = q.value(at + 2).toString();
    ch.sensorClass = q.value(at + 3).isNull() ? -1 : q.value(at + 3).toInt();
    ch.unit = q.value(at + 4).toString();
  }
  run.rows = q.value(20).toLongLong();
  run.instrument = q.value(21).isNull() ? 0 : q.value(21).toInt();
  return run;
}

TRunRow RowOfQuery(const QSqlQuery& q) {
  TRunRow row;
  row.seq = q.value(0).toLongLong();
  row.taken = TimeOfMs(q.value(1));
  // A NULL channel value leaves that value empty.
  for (int c = 0; c < 2; ++c)
    if (!q.value(2 + c).isNull()) row.values[static_cast<std::size_t>(c)] = q.value(2 + c).toDouble();
  row.flags = q.value(4).toInt();
  row.note = q.value(5).toString();
  return row;
}

QString InsertSql(int rows) {
  QString sql = QStringLiteral("INSERT INTO history_run_rows (run_id, seq, taken, ch1, ch2, flags, note) VALUES ");
  // InsertSql(2), for example, ends with "VALUES (?, ?, ?, ?, ?, ?, ?), (?, ?, ?, ?, ?, ?, ?)".
  for (int r = 0; r < rows; ++r) sql += (r > 0 ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
  return sql;
}

}  // namespace

QString RunWriterWord(TRunWriter writer) {
  return writer == TRunWriter::Logger ? QStringLiteral("logger") : QStringLiteral("window");
}

QString RunEndWord(TRunEnd end) {
  switch (end) {
    // Open has no word; the ending column stays NULL until End or MarkInterrupted writes one.
    case TRunEnd::Open: return {};
    case TRunEnd::Stopped: return QStringLiteral("stopped");
    case TRunEnd::Interrupted: return QStringLiteral("interrupted");
  }
  return {};
}

QString RunEndText(TRunEnd end) {
  switch (end) {
    case TRunEnd::Open: return QStringLiteral("идёт");
    case TRunEnd::Stopped: return QStringLiteral("остановлена");
    case TRunEnd::Interrupted: return QStringLiteral("прервана");
  }
  return {};
}

QString ThisHost() { return QSysInfo::machineHostName(); }

// Stored by Begin as the run's owner, and later compared by OwnerAlive with the mark read again
// for the stored pid.
QString ThisOwner() { return ProcessStartMark(QCoreApplication::applicationPid()); }

bool OwnerAlive(const QString& host, qint64 pid, const QString& owner) {
  // Only runs of this host can be checked. Runs of other hosts count as alive and are never marked
  // interrupted from here.
  if (host != ThisHost()) return true;  // not ours to judge
  const QString mark = ProcessStartMark(pid);
  // Alive only when the pid still yields a mark and that mark equals the one stored when the run
  // began.
  return !mark.isEmpty() && owner == mark;
}

QStringList RunCsvHeader(const TRun& run) {
  QStringList header{QStringLiteral("time")};
  for (int c = 0; c < 2; ++c) {
    const TRunChannel& ch = run.channels[static_cast<std::size_t>(c)];
    // Only measured channels get a column, the same test RunCsvRow uses, so header and rows have
    // equal widths.
    if (ch.measured) header << QStringLiteral("ch%1 (%2)").arg(c + 1).arg(ch.unit);
  }
  return header << QStringLiteral("status") << QStringLiteral("note");
}

QStringList RunCsvRow(const TRun& run, const TRunRow& row) {
  QStringList fields{LocalTimeText(row.taken)};
  for (std::size_t c = 0; c < 2; ++c) {
    if (!run.channels[c].measured) continue;
    // The value reaches ReadingText in rounded ten-thousandths: 12.34567 becomes 123457.
    fields << (row.values[c] ? ReadingText(std::llround(*row.values[c] * 10000.0)) : QString());
  }
  // When both flags are set, the line gap wins over the error answer.
  fields << ((row.flags & TRunRow::LineGap) != 0       ? QStringLiteral("gap")
             : (row.flags & TRunRow::ErrorAnswer) != 0 ? QStringLiteral("error")
                                                       : QString())
         << row.note;
  return fields;
}

TMeasurementJournal::TMeasurementJournal(std::function<qint64()> clock, int mostKept)
    : clock_(std::move(clock)), mostKept_(std::max(1, mostKept)) {
  // The default clock is steady, so oldestWaiting_ and DueInMs measure intervals that wall-clock
  // changes do not affect.
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

TMeasurementJournal::~TMeasurementJournal() { Close(); }

bool TMeasurementJournal::Fail(const QString& text) {
  error_ = text;
  return false;
}

bool TMeasurementJournal::FailSql(const QSqlError& error) {
  // The text is built from the error, whether the history is a server, and its name.
  return Fail(FailureText(error, store_.impl_ && store_.impl_->server, store_.Location().name));
}

qint64 TMeasurementJournal::Now() const { return clock_(); }

bool TMeasurementJournal::Open(const TLocation& location, TAccess access) {
  // Close first flushes whatever an earlier history still holds.
  Close();
  error_.clear();
  if (!store_.Open(location, access)) return Fail(store_.ErrorText());
  return true;
}

void TMeasurementJournal::Close() {
  // A last flush; whatever it fails to write is dropped with the rest. A run in progress is not
  // ended, so its row keeps ended NULL until MarkInterrupted finds its owner gone.
  if (store_.IsOpen() && !waiting_.empty()) Flush();
  waiting_.clear();
  runId_ = 0;
  seq_ = 0;
  store_.Close();
}

bool TMeasurementJournal::Begin(TRun* run) {
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  // A run already going is ended as stopped first; if that fails, the new run is not begun.
  if (runId_ != 0 && !End(TRunEnd::Stopped)) return false;
  if (!run->started.isValid()) run->started = QDateTime::currentDateTimeUtc();
  run->ended = QDateTime();
  run->end = TRunEnd::Open;
  run->host = ThisHost();
  run->pid = QCoreApplication::applicationPid();
  run->owner = ThisOwner();
  run->rows = 0;
  // Typed nulls, so the driver binds NULL with the column's type.
  const QVariant noInt{QMetaType(QMetaType::Int)};
  const QVariant noText{QMetaType(QMetaType::QString)};
  QVariantList values{run->started.toMSecsSinceEpoch(), run->port, RunWriterWord(run->writer), run->host, run->pid,
                      run->owner,
                      run->instrumentClock.isValid() ? QVariant(StampOf(run->instrumentClock))
                                                     : QVariant(QMetaType(QMetaType::LongLong))};
  // From version 6 the instrument column exists, and both the column list and the placeholders
  // grow by one.
  const bool numbered = store_.impl_->version >= 6;
  for (const TRunChannel& ch : run->channels)
    values << (ch.measured ? 1 : 0) << (ch.sensorCode >= 0 ? QVariant(ch.sensorCode) : noInt)
           << (ch.sensor.isNull() ? noText : QVariant(ch.sensor))
           << (ch.sensorClass >= 0 ? QVariant(ch.sensorClass) : noInt) << (ch.unit.isNull() ? noText : QVariant(ch.unit));
  if (numbered) values << (run->instrument > 0 ? QVariant(run->instrument) : noInt);
  QSqlQuery query(store_.impl_->Db());
  if (!History::Run(query,
                    QStringLiteral("INSERT INTO history_runs (started, port, writer, host, pid, owner, instrument_clock, "
                                   "ch1_measured, ch1_sensor_code, ch1_sensor, ch1_class, ch1_unit, "
                                   "ch2_measured, ch2_sensor_code, ch2_sensor, ch2_class, ch2_unit%1) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%2) RETURNING id")
                        .arg(numbered ? QStringLiteral(", instrument") : QString(),
                             numbered ? QStringLiteral(", ?") : QString()),
                    values) ||
      !query.next())
    return FailSql(query.lastError());
  // seq restarts, so the first row of each run gets 1.
  run->id = runId_ = query.value(0).toLongLong();
  seq_ = 0;
  waiting_.clear();
  return true;
}

bool TMeasurementJournal::Append(const TRunRow& row) {
  if (runId_ == 0) return Fail(QStringLiteral("Запись измерения не начата"));
  // The commit interval is counted from the first row that has to wait.
  if (waiting_.empty()) oldestWaiting_ = Now();
  // Memory is bounded: the oldest row waiting goes (its seq stays missing).
  if (static_cast<int>(waiting_.size()) >= mostKept_) {
    // A sixteenth is dropped at a time, at least one. With mostKept 1000 and 1000 waiting, 62 go
    // at once, so drops happen in bursts rather than on every row.
    const std::size_t drop = std::max<std::size_t>(1, waiting_.size() / 16);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(drop));
    // Lost rows are counted, not told.
    dropped_ += static_cast<qint64>(drop);
  }
  waiting_.push_back(row);
  // seq counts every row appended, dropped ones included, so gaps in the stored seq show what was
  // lost.
  waiting_.back().seq = ++seq_;
  // While hold_ is set, rows only gather.
  if (hold_) return true;
  // A full batch flushes at once, unless the last attempt failed; then it waits for the retry
  // interval. The oldest row reaching kJournalCommitMs flushes in either case.
  if ((static_cast<int>(waiting_.size()) >= kJournalMostWaiting && !failing_) || DueInMs() == 0) return Flush();
  return true;
}

qint64 TMeasurementJournal::DueInMs() const {
  if (waiting_.empty()) return std::numeric_limits<qint64>::max();
  // With kJournalCommitMs 1000 and the oldest row waiting 300 ms, this gives 700; once overdue it
  // gives 0.
  return std::max<qint64>(0, kJournalCommitMs - (Now() - oldestWaiting_));
}

bool TMeasurementJournal::Reconnect() {
  // A server's connection that failed or is gone is made anew (a restarted
  // server, a line that came back, a connection cut past its deadline).
  if (!reconnect_ && !store_.ConnectionLost()) return true;
  const TLocation where = store_.Location();
  // The connection is opened again at the same location.
  if (!store_.Open(where)) {
    // The next attempt comes a second later.
    reconnect_ = true;
    // Restarting oldestWaiting_ makes DueInMs hold off the next attempt for a full commit
    // interval.
    oldestWaiting_ = Now();
    failing_ = true;
    return Fail(store_.ErrorText());
  }
  reconnect_ = false;
  return true;
}

bool TMeasurementJournal::Flush() {
  if (waiting_.empty()) return true;
  if (!Reconnect()) return false;
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  const bool server = store_.impl_->server;
  QSqlDatabase db = store_.impl_->Db();
  QSqlQuery query(db);
  // The rows stay waiting; the next attempt comes a second later.
  const auto failed = [&](const QSqlQuery& q) {
    const QSqlError error = q.lastError();
    // A failed batch is rolled back whole, so no part of it is left in the history.
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    oldestWaiting_ = Now();
    failing_ = true;
    // A server history is reconnected before the next attempt; a file history is not.
    reconnect_ = server;
    return FailSql(error);
  };
  // A file history uses BEGIN IMMEDIATE, which in SQLite takes the write lock at the start instead
  // of at the first insert.
  if (!query.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return failed(query);
  const QVariant noValue{QMetaType(QMetaType::Double)};
  const QVariant noText{QMetaType(QMetaType::QString)};
  QSqlQuery insert(db), tail(db);
  // The shared statement is prepared only when at least one full batch exists.
  if (static_cast<int>(waiting_.size()) >= kRowsAtOnce && !insert.prepare(InsertSql(kRowsAtOnce))) return failed(insert);
  const int total = static_cast<int>(waiting_.size());
  // With 150 waiting, two batches of 64 use the shared statement and the last 22 use tail.
  for (int first = 0; first < total; first += kRowsAtOnce) {
    const int rows = std::min(kRowsAtOnce, total - first);
    QSqlQuery& statement = rows == kRowsAtOnce ? insert : tail;
    if (rows != kRowsAtOnce && !statement.prepare(InsertSql(rows))) return failed(statement);
    for (int r = 0; r < rows; ++r) {
      const TRunRow& row = waiting_[static_cast<std::size_t>(first + r)];
      const int at = r * kRowColumns;
      statement.bindValue(at, runId_);
      statement.bindValue(at + 1, row.seq);
      statement.bindValue(at + 2, row.taken.toMSecsSinceEpoch());
      statement.bindValue(at + 3, row.values[0] ? QVariant(*row.values[0]) : noValue);
      statement.bindValue(at + 4, row.values[1] ? QVariant(*row.values[1]) : noValue);
      statement.bindValue(at + 5, row.flags);
      statement.bindValue(at + 6, row.note.isEmpty() ? noText : QVariant(row.note));
    }
    if (!statement.exec()) return failed(statement);
  }
  // row_count becomes the last seq, so dropped rows are counted too.
  if (!History::Run(query, QStringLiteral("UPDATE history_runs SET row_count = ? WHERE id = ?"),
                    {waiting_.back().seq, runId_}))
    return failed(query);
  if (!query.exec(QStringLiteral("COMMIT"))) return failed(query);
  // Rows are cleared only after the commit succeeds.
  waiting_.clear();
  failing_ = false;
  return true;
}

bool TMeasurementJournal::End(TRunEnd how) {
  if (runId_ == 0) return true;
  // The end time is taken on the first attempt and kept across failed ones, so a retry records
  // when the run actually ended.
  if (!endedAt_.isValid()) endedAt_ = QDateTime::currentDateTimeUtc();
  // Waiting rows are written first; the update below needs a live connection.
  if (!Flush() || !Reconnect()) return false;
  QSqlQuery query(store_.impl_->Db());
  // Open is written as stopped, so no run stays open past End.
  if (!History::Run(query, QStringLiteral("UPDATE history_runs SET ended = ?, ending = ?, row_count = ? WHERE id = ?"),
                    {endedAt_.toMSecsSinceEpoch(), RunEndWord(how == TRunEnd::Open ? TRunEnd::Stopped : how), seq_,
                     runId_})) {
    // A server history is reconnected before the next End attempt.
    reconnect_ = store_.impl_->server;
    return FailSql(query.lastError());
  }
  runId_ = 0;
  seq_ = 0;
  endedAt_ = QDateTime();
  return true;
}

bool TMeasurementJournal::AbandonedRuns(QList<TRun>* runs) {
  runs->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlQuery query(store_.impl_->Db());
  if (!History::Run(query,
                    QStringLiteral("SELECT %1 FROM history_runs WHERE ended IS NULL AND host = ? ORDER BY id")
                        .arg(RunColumns(store_.impl_->version)),
                    {ThisHost()}))
    return FailSql(query.lastError());
  while (query.next()) {
    TRun run = RunOfQuery(query);
    // Only runs whose owner process is gone; the current run never counts.
    if (run.id != runId_ && !OwnerAlive(run.host, run.pid, run.owner)) runs->push_back(run);
  }
  return true;
}

bool TMeasurementJournal::MarkInterrupted(QList<TRun>* marked, std::optional<TRunWriter> writer) {
  if (marked) marked->clear();
  if (!WriteUnwritten()) return false;
  QList<TRun> runs;
  if (!AbandonedRuns(&runs)) return false;
  QSqlQuery query(store_.impl_->Db());
  for (TRun& run : runs) {
    // When a writer is given, only that writer's runs are closed.
    if (writer && run.writer != *writer) continue;
    // The end is the last row committed, else the start.
    if (!History::Run(query, QStringLiteral("SELECT taken FROM history_run_rows WHERE run_id = ? ORDER BY seq DESC LIMIT 1"),
                      {run.id}))
      return FailSql(query.lastError());
    // A run whose last committed row was taken at T ends at T; a run with no rows ends at its
    // start.
    const qint64 ended = query.next() ? query.value(0).toLongLong() : run.started.toMSecsSinceEpoch();
    // Releases the select's result before the query object is reused for the update.
    query.finish();
    // Another program may have closed it meanwhile: then it is not ours.
    if (!History::Run(query,
                      QStringLiteral("UPDATE history_runs SET ended = ?, ending = ? WHERE id = ? AND ended IS NULL"),
                      {ended, RunEndWord(TRunEnd::Interrupted), run.id}))
      return FailSql(query.lastError());
    // No row changed means another program closed the run after it was read, so it is not
    // reported.
    if (query.numRowsAffected() != 1) continue;
    run.ended = QDateTime::fromMSecsSinceEpoch(ended, Qt::UTC);
    run.end = TRunEnd::Interrupted;
    if (marked) marked->push_back(run);
  }
  return true;
}

bool TMeasurementJournal::Runs(const QDateTime& from, const QDateTime& to, QList<TRun>* runs) {
  runs->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  // Older histories have no runs table yet, so an empty list is returned.
  if (store_.impl_->version < 2) return true;  // read as it is: no runs yet
  QString where = QStringLiteral(" WHERE 1 = 1");
  QVariantList values;
  // Overlap test: started before `to` and either still open or ended at or after `from`. An
  // invalid bound leaves that side unbounded.
  if (to.isValid()) {
    where += QStringLiteral(" AND started < ?");
    values << to.toMSecsSinceEpoch();
  }
  if (from.isValid()) {
    where += QStringLiteral(" AND (ended IS NULL OR ended >= ?)");
    values << from.toMSecsSinceEpoch();
  }
  QSqlQuery query(store_.impl_->Db());
  if (!History::Run(query,
                    QStringLiteral("SELECT %1 FROM history_runs%2 ORDER BY started DESC, id DESC")
                        .arg(RunColumns(store_.impl_->version), where),
                    values))
    return FailSql(query.lastError());
  while (query.next()) runs->push_back(RunOfQuery(query));
  return true;
}

bool TMeasurementJournal::RunOf(qint64 id, TRun* run) {
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlQuery query(store_.impl_->Db());
  if (!History::Run(query, QStringLiteral("SELECT %1 FROM history_runs WHERE id = ?").arg(RunColumns(store_.impl_->version)), {id}))
    return FailSql(query.lastError());
  if (!query.next()) return Fail(QStringLiteral("В истории нет записи измерения №%1").arg(id));
  *run = RunOfQuery(query);
  return true;
}

bool TMeasurementJournal::Rows(qint64 run, qint64 afterSeq, int count, QList<TRunRow>* rows) {
  rows->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlQuery query(store_.impl_->Db());
  // Forward only, so rows already read are not kept for scrolling back.
  query.setForwardOnly(true);
  // Paged by seq rather than by offset, so gaps left by dropped rows change nothing.
  if (!History::Run(query,
                    QStringLiteral("SELECT seq, taken, ch1, ch2, flags, note FROM history_run_rows "
                                   "WHERE run_id = ? AND seq > ? ORDER BY seq LIMIT ?"),
                    {run, afterSeq, count}))
    return FailSql(query.lastError());
  rows->reserve(count);
  while (query.next()) rows->push_back(RowOfQuery(query));
  return true;
}

bool TMeasurementJournal::ForEachRow(qint64 run, const std::function<bool(const TRunRow&)>& take) {
  QList<TRunRow> page;
  // Each page starts after the last seq of the one before.
  for (qint64 after = 0;;) {
    if (!Rows(run, after, kPageRows, &page)) return false;
    for (const TRunRow& row : page)
      if (!take(row)) return true;
    // A short page is the last one.
    if (page.size() < kPageRows) return true;
    after = page.last().seq;
  }
}

bool TMeasurementJournal::ExportCsv(qint64 id, const QString& path) {
  TRun run;
  if (!RunOf(id, &run)) return false;
  // QSaveFile writes aside and replaces the file only on commit; cancelWriting leaves any existing
  // file untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return Fail(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
  // After the first failed write nothing more is written, and take returns false to stop the
  // paging.
  bool written = file.write(CsvLine(RunCsvHeader(run))) >= 0;
  if (!ForEachRow(id, [&](const TRunRow& row) {
        written = written && file.write(CsvLine(RunCsvRow(run, row))) >= 0;
        return written;
      })) {
    file.cancelWriting();
    return false;
  }
  if (!written || !file.commit()) return Fail(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
  return true;
}

bool TMeasurementJournal::ExportWorkbook(qint64 id, const QString& path) {
  TRun run;
  if (!RunOf(id, &run)) return false;
  // run.rows is the stored row_count, which counts dropped rows as well.
  if (run.rows > kWorkbookRows)
    return Fail(QStringLiteral("В записи измерения %1 строк, а в лист .xlsx помещается не больше %2: сохраните CSV")
                    .arg(run.rows)
                    .arg(kWorkbookRows));
  TXlsxWorkbook book(path, TXlsxPlacement::Replace);
  book.NewWorkbook();
  const QStringList header = RunCsvHeader(run);
  for (int c = 0; c < header.size(); ++c) book.SetCellText(1, c + 1, header[c]);
  book.SetRowBold(1);
  // Data starts on row 2, under the header.
  int r = 1;
  if (!ForEachRow(id, [&](const TRunRow& row) {
        const QStringList cells = RunCsvRow(run, row);
        ++r;
        // Empty fields leave their cells unset.
        for (int c = 0; c < cells.size(); ++c)
          if (!cells[c].isEmpty()) book.SetCellText(r, c + 1, cells[c]);
        return true;
      }))
    return false;
  if (!book.Write()) return Fail(QStringLiteral("Не удалось записать файл %1: %2").arg(path, book.ErrorText()));
  return true;
}

}  // namespace History
