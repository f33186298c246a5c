// SPDX-License-Identifier: GPL-3.0-or-later
// Rows of a run that could not reach the history before their program
// ended (a server that stopped answering, a file locked at the close): kept
// in a file of their own beside the local history and written by the next
// start on the same history.
//
// The file, UnwrittenFolder()/<history's key>-<run id>.rows, written whole
// under a temporary name: a QDataStream (Qt 6.4 format) of
//   "VKS4250-UNWRITTEN" (QByteArray), version 1 (qint32), the history's name
//   (QString), the run's id (qint64), its end ("", "stopped",
//   "interrupted"), the end's time (ms since the epoch, 0: none), the number
//   of rows (qint64), then each row: seq, taken (ms), ch1 present, ch1, ch2
//   present, ch2, flags, note.
// A row already in the history (its commit went through but the answer was
// lost with the connection) is skipped; an end already written stands.
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "history_impl.h"
#include "measurement_journal.h"

namespace History {

namespace {

const QByteArray kMagic = QByteArrayLiteral("VKS4250-UNWRITTEN");
constexpr qint32 kVersion = 1;

// The file names of a history: its name hashed, so that another history's
// rows are never written into this one.
QString KeyOf(const TLocation& location) {
  return QString::fromLatin1(
      QCryptographicHash::hash(location.name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

struct TUnwritten {
  QString history;
  qint64 run = 0;
  QString end;
  qint64 endedMs = 0;
  std::vector<TRunRow> rows;
};

bool Load(const QString& path, TUnwritten* out) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QDataStream in(&file);
  in.setVersion(QDataStream::Qt_6_4);
  QByteArray magic;
  qint32 version = 0;
  qint64 count = 0;
  in >> magic >> version;
  if (magic != kMagic || version != kVersion) return false;
  in >> out->history >> out->run >> out->end >> out->endedMs >> count;
  if (in.status() != QDataStream::Ok || count < 0 || count > 100'000'000) return false;
  out->rows.reserve(static_cast<std::size_t>(std::min<qint64>(count, kJournalMostKept)));
  for (qint64 i = 0; i < count; ++i) {
    TRunRow row;
    qint64 taken = 0;
    bool has1 = false, has2 = false;
    double v1 = 0, v2 = 0;
    in >> row.seq >> taken >> has1 >> v1 >> has2 >> v2 >> row.flags >> row.note;
    if (in.status() != QDataStream::Ok) return false;
    row.taken = QDateTime::fromMSecsSinceEpoch(taken, Qt::UTC);
    if (has1) row.values[0] = v1;
    if (has2) row.values[1] = v2;
    out->rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace

QString UnwrittenFolder() { return QFileInfo(DefaultFile()).absolutePath() + QStringLiteral("/unwritten"); }

bool TMeasurementJournal::SaveUnwritten(TRunEnd how, QString* saved) {
  if (runId_ == 0) return true;
  if (waiting_.empty() && how == TRunEnd::Open) return true;
  const QString folder = UnwrittenFolder();
  const QString path = QStringLiteral("%1/%2-%3.rows").arg(folder, KeyOf(store_.Location())).arg(runId_);
  if (saved) *saved = path;
  if (!QDir().mkpath(folder)) return Fail(QStringLiteral("Не удалось создать папку %1").arg(folder));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return Fail(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
  QDataStream out(&file);
  out.setVersion(QDataStream::Qt_6_4);
  const QDateTime ended = endedAt_.isValid() ? endedAt_ : QDateTime::currentDateTimeUtc();
  out << kMagic << kVersion << store_.Location().name << runId_ << RunEndWord(how)
      << (how == TRunEnd::Open ? qint64(0) : ended.toMSecsSinceEpoch()) << static_cast<qint64>(waiting_.size());
  for (const TRunRow& row : waiting_)
    out << row.seq << row.taken.toMSecsSinceEpoch() << row.values[0].has_value() << row.values[0].value_or(0)
        << row.values[1].has_value() << row.values[1].value_or(0) << row.flags << row.note;
  if (out.status() != QDataStream::Ok || !file.commit())
    return Fail(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
  // The run is the file's now: a later End() must not end it once more.
  waiting_.clear();
  runId_ = 0;
  seq_ = 0;
  endedAt_ = QDateTime();
  return true;
}

bool TMeasurementJournal::WriteUnwritten() {
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  const QDir folder(UnwrittenFolder());
  const QStringList files =
      folder.entryList({KeyOf(store_.Location()) + QStringLiteral("-*.rows")}, QDir::Files, QDir::Name);
  const bool server = store_.impl_->server;
  for (const QString& name : files) {
    const QString path = folder.filePath(name);
    TUnwritten unwritten;
    // A file that cannot be read is left for someone to look at, not lost.
    if (!Load(path, &unwritten) || unwritten.history != store_.Location().name) continue;
    QSqlDatabase db = store_.impl_->Db();
    QSqlQuery query(db);
    const auto failed = [&](const QSqlQuery& q) {
      const QSqlError error = q.lastError();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return FailSql(error);
    };
    if (!query.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return failed(query);
    if (!History::Run(query, QStringLiteral("SELECT row_count FROM history_runs WHERE id = ?"), {unwritten.run}))
      return failed(query);
    if (!query.next()) {
      // Not a run of this history (made anew since): nothing to write to.
      query.finish();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      continue;
    }
    query.finish();
    const QVariant noValue{QMetaType(QMetaType::Double)};
    const QVariant noText{QMetaType(QMetaType::QString)};
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO history_run_rows (run_id, seq, taken, ch1, ch2, flags, note) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_id, seq) DO NOTHING")))
      return failed(insert);
    qint64 last = 0;
    for (const TRunRow& row : unwritten.rows) {
      insert.bindValue(0, unwritten.run);
      insert.bindValue(1, row.seq);
      insert.bindValue(2, row.taken.toMSecsSinceEpoch());
      insert.bindValue(3, row.values[0] ? QVariant(*row.values[0]) : noValue);
      insert.bindValue(4, row.values[1] ? QVariant(*row.values[1]) : noValue);
      insert.bindValue(5, row.flags);
      insert.bindValue(6, row.note.isEmpty() ? noText : QVariant(row.note));
      if (!insert.exec()) return failed(insert);
      last = std::max(last, row.seq);
    }
    if (!History::Run(query,
                      QStringLiteral("UPDATE history_runs SET row_count = CASE WHEN row_count < ? THEN ? ELSE row_count "
                                     "END WHERE id = ?"),
                      {last, last, unwritten.run}))
      return failed(query);
    if (!unwritten.end.isEmpty() &&
        !History::Run(query, QStringLiteral("UPDATE history_runs SET ended = ?, ending = ? WHERE id = ? AND ended IS NULL"),
                      {unwritten.endedMs, unwritten.end, unwritten.run}))
      return failed(query);
    if (!query.exec(QStringLiteral("COMMIT"))) return failed(query);
    QFile::remove(path);
  }
  return true;
}

}  // namespace History
