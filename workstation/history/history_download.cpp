// SPDX-License-Identifier: GPL-3.0-or-later
// Storing a download: its records once each, in one transaction with the
// hours' summaries they change and the audit trail's entry.
#include <QSqlDriver>
#include <set>
#include <vector>

#include "history_impl.h"
#include "record_bytes.h"

namespace History {

bool THistoryStore::StoreRebuilt(const TDownload& download, const QList<QByteArray>& records, const QList<int>& positions,
                                 TStoreCounts* counts) {
  TDownload rebuilt = download;
  rebuilt.source = TSource::Workbook;
  return StoreDownload(rebuilt, records, counts, positions);
}

bool THistoryStore::StoreDownload(const TDownload& download, const QList<QByteArray>& records, TStoreCounts* counts,
                                  const QList<int>& positions) {
  *counts = {};
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  if (!positions.isEmpty() && positions.size() != records.size())
    return Fail(QStringLiteral("Число номеров записей не совпадает с числом записей"));
  QList<QByteArray> bytes;
  bytes.reserve(records.size());
  for (int i = 0; i < records.size(); ++i) {
    bytes << RecordBytes(records[i]);
    if (bytes.last().isEmpty())
      return Fail(QStringLiteral("Запись %1 не является записью архива (нужно 32 байта или 64 шестнадцатеричные цифры)")
                      .arg(i + 1));
  }
  const bool server = impl_->server;
  if (impl_->readOnly)
    return Fail(server ? QStringLiteral("База истории (%1) открыта только для чтения").arg(location_.name)
                       : QStringLiteral("Файл истории %1 открыт только для чтения").arg(location_.name));
  const bool rebuiltRows = download.source == TSource::Workbook;
  QSqlDatabase db = impl_->Db();
  QSqlQuery query(db);
  // A file that another program changed since it was checked is checked
  // again before a download goes into it.
  if (!impl_->checkedFile.isEmpty() && !CheckedBefore(impl_->checkedFile)) {
    QStringList problems;
    QSqlError error;
    // The pages this connection keeps are let go: the check reads the file.
    query.exec(QStringLiteral("PRAGMA shrink_memory"));
    if (!CheckPages(db, false, &problems, &error)) return Fail(FailureText(error, server, location_.name));
    if (!problems.isEmpty()) return Fail(Damaged(location_.name));
    KeepChecked(impl_->checkedFile);
  }
  const auto failed = [&](const QSqlQuery& q) {
    const QString text = FailureText(q.lastError(), server, location_.name);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return Fail(text);
  };
  if (!query.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return failed(query);
  {
    QSqlError error;
    if (!LockAuditTrail(db, server, &error)) {
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return Fail(FailureText(error, server, location_.name));
    }
  }

  const QString hash = QString::fromLatin1(download.fileHash.toHex());
  if (!hash.isEmpty()) {
    if (!Run(query, QStringLiteral("SELECT id FROM history_downloads WHERE file_hash = ? LIMIT 1"), {hash}))
      return failed(query);
    if (query.next()) {
      query.finish();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      counts->alreadyImported = true;
      return true;
    }
  }
  const qint64 taken = (download.taken.isValid() ? download.taken : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
  QVariant instrument{QMetaType(QMetaType::LongLong)};
  if (download.instrument > 0) {
    if (!Run(query,
             QStringLiteral("INSERT INTO history_instruments (number, first_seen, last_seen) VALUES (?, ?, ?) "
                            "ON CONFLICT (number) DO UPDATE SET last_seen = excluded.last_seen RETURNING id"),
             {download.instrument, taken, taken}) ||
        !query.next())
      return failed(query);
    instrument = query.value(0).toLongLong();
  }
  if (!Run(query,
           QStringLiteral("INSERT INTO history_downloads (taken, port, instrument_id, source, file, file_hash, "
                          "records_read, records_new, records_known, records_blank, records_bad_crc) "
                          "VALUES (?, COALESCE(?, ''), ?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, 0, 0, 0, 0) RETURNING id"),
           {taken, download.port, instrument, SourceWord(download.source), download.file, hash,
            static_cast<int>(records.size())}) ||
      !query.next())
    return failed(query);
  const qint64 downloadId = query.value(0).toLongLong();
  query.finish();

  // Rebuilt rows in the history: a record read as bytes takes their place.
  bool replaceRebuilt = false;
  if (!rebuiltRows) {
    if (!query.exec(QStringLiteral("SELECT 1 FROM history_downloads WHERE source = 'workbook' AND records_new > 0 LIMIT 1")))
      return failed(query);
    replaceRebuilt = query.next();
    query.finish();
  }

  QSqlQuery shown(db), replace(db), confirm(db);
  if (!shown.prepare(QStringLiteral("SELECT 1 FROM history_records WHERE shown = ? LIMIT 1"))) return failed(shown);
  if (!replace.prepare(QStringLiteral("DELETE FROM history_records WHERE shown = ? AND rebuilt = 1"))) return failed(replace);
  // A rebuilt row that is the very record read: read now, it is rebuilt no
  // more, and shows the instrument it was read from, as a record that takes
  // a rebuilt one's place does.
  if (!confirm.prepare(QStringLiteral("UPDATE history_records SET rebuilt = 0, instrument_id = COALESCE(instrument_id, ?) "
                                      "WHERE raw = ? AND rebuilt = 1")))
    return failed(confirm);

  // The records go in 16 to a statement, which gives back the bytes of those
  // it added. Where a record's fate hangs on the ones before it (rows rebuilt
  // from a workbook, which may show the same twice; rebuilt rows in the
  // history that give way to records read), one record a statement.
  constexpr int kColumns = 17;
  const int batch = rebuiltRows || replaceRebuilt ? 1 : 16;
  const auto insertSql = [](int rows) {
    QString sql = QStringLiteral(
        "INSERT INTO history_records (raw, shown, download_id, instrument_id, position, stamp, object, "
        "ch1_state, ch1_value, ch1_sensor_code, ch1_sensor_number, ch2_state, ch2_value, ch2_sensor_code, "
        "ch2_sensor_number, crc_ok, rebuilt) VALUES ");
    for (int row = 0; row < rows; ++row)
      sql += (row > 0 ? QStringLiteral(", ") : QString()) +
             QStringLiteral("(?, ?, ?, ?, ?, ?, COALESCE(?, ''), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return sql + QStringLiteral(" ON CONFLICT (raw) DO NOTHING RETURNING raw");
  };
  QSqlQuery insert(db), tail(db);
  if (!insert.prepare(insertSql(batch))) return failed(insert);

  // A record on its way in.
  struct TPending {
    QByteArray raw, key;
    Archive::TRecord record;
    QDateTime stamp;
    QVariantList values;
  };
  std::vector<TPending> pending;
  pending.reserve(static_cast<std::size_t>(batch));
  std::set<qint64> hours;  // the hours whose records changed
  const auto flush = [&]() {
    if (pending.empty()) return true;
    const int rows = static_cast<int>(pending.size());
    QSqlQuery& statement = rows == batch ? insert : tail;
    if (rows != batch && !statement.prepare(insertSql(rows))) return failed(statement);
    for (int row = 0; row < rows; ++row)
      for (int v = 0; v < kColumns; ++v) statement.bindValue(row * kColumns + v, pending[static_cast<std::size_t>(row)].values[v]);
    if (!statement.exec()) return failed(statement);
    QList<QByteArray> added;
    while (statement.next()) added << statement.value(0).toByteArray();
    statement.finish();
    for (const TPending& p : pending) {
      // The same bytes twice in a download: the first is added.
      if (added.removeOne(p.raw)) {
        ++counts->added;
        if (replaceRebuilt) {
          replace.bindValue(0, p.key);
          if (!replace.exec()) return failed(replace);
        }
        if (p.stamp.isValid()) hours.insert(p.stamp.toSecsSinceEpoch() / kHour);
      } else {
        ++counts->known;
        if (replaceRebuilt) {
          confirm.bindValue(0, instrument);
          confirm.bindValue(1, p.raw);
          if (!confirm.exec()) return failed(confirm);
          if (confirm.numRowsAffected() > 0 && p.stamp.isValid()) hours.insert(p.stamp.toSecsSinceEpoch() / kHour);
        }
      }
    }
    pending.clear();
    return true;
  };

  const QVariant noValue{QMetaType(QMetaType::Double)};
  const QVariant noStamp{QMetaType(QMetaType::LongLong)};
  for (int i = 0; i < bytes.size(); ++i) {
    const QByteArray& raw = bytes[i];
    if (IsBlank(raw)) {
      ++counts->blank;
      continue;
    }
    const bool crcOk = CrcMatches(raw);
    if (!crcOk) ++counts->badCrc;
    TPending p;
    p.raw = raw;
    Archive::Decode(raw.toHex(), &p.record);
    p.key = ShownKey(raw);
    if (rebuiltRows) {
      shown.bindValue(0, p.key);
      if (!shown.exec()) return failed(shown);
      const bool seen = shown.next();
      shown.finish();
      if (seen) {
        ++counts->known;
        continue;
      }
    }
    p.stamp = Archive::Timestamp(p.record);
    p.values = QVariantList{raw, p.key, downloadId, instrument, positions.isEmpty() ? i + 1 : positions[i],
                            p.stamp.isValid() ? QVariant(p.stamp.toSecsSinceEpoch()) : noStamp,
                            Archive::ObjectName(p.record)};
    p.values.reserve(kColumns);
    for (const Archive::TChannelEntry& ch : p.record.channels) {
      p.values << ch.state
               << (Archive::ReadingOf(ch) == Archive::TReading::Value ? QVariant(static_cast<double>(ch.value)) : noValue)
               << ch.sensorCode << ch.sensorNumber;
    }
    p.values << (crcOk ? 1 : 0) << (rebuiltRows ? 1 : 0);
    pending.push_back(std::move(p));
    if (static_cast<int>(pending.size()) == batch && !flush()) return false;
  }
  if (!flush()) return false;
  // The summaries of the hours it changed, made again from their records:
  // a record in place of a rebuilt one may bring another instrument and
  // values exact past four decimals.
  for (auto it = hours.cbegin(); it != hours.cend();) {
    const qint64 first = *it;
    qint64 last = first + 1;
    while (++it != hours.cend() && *it == last) ++last;
    QSqlError error;
    if (!RebuildHours(db, first, last, false, &error)) {
      const QString text = FailureText(error, server, location_.name);
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return Fail(text);
    }
  }
  if (!Run(query,
           QStringLiteral("UPDATE history_downloads SET records_new = ?, records_known = ?, records_blank = ?, "
                          "records_bad_crc = ? WHERE id = ?"),
           {counts->added, counts->known, counts->blank, counts->badCrc, downloadId}))
    return failed(query);
  QSqlError auditError;
  if (!AuditDownload(db, server, download, hash, static_cast<int>(records.size()), *counts, &auditError)) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return Fail(FailureText(auditError, server, location_.name));
  }
  if (!query.exec(QStringLiteral("COMMIT"))) return failed(query);
  if (!impl_->checkedFile.isEmpty()) KeepChecked(impl_->checkedFile);
  return true;
}

}  // namespace History
