// SPDX-License-Identifier: GPL-3.0-or-later
// What the history gives back: downloads, selections of records a page at
// a time, a chart's envelope, statistics, and a selection written out.
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "archive_csv.h"
#include "history_impl.h"
#include "instrument/archive_workbook.h"
#include "platform/xlsx_workbook.h"

namespace History {

namespace {

// A workbook's table starts in row 4 of a sheet of at most 1,048,576 rows.
constexpr qint64 kWorkbookRows = 1048576 - 3;

QString OrderOf(bool server) {
  return server ? QStringLiteral(" ORDER BY r.stamp NULLS FIRST, r.id") : QStringLiteral(" ORDER BY r.stamp, r.id");
}

}  // namespace

const char* const kRecordColumns =
    "r.id, r.raw, r.position, r.crc_ok, r.rebuilt, r.download_id, "
    "(SELECT i.number FROM history_instruments i WHERE i.id = r.instrument_id)";

THistoryRow RowOf(const QSqlQuery& query) {
  THistoryRow row;
  row.id = query.value(0).toLongLong();
  row.raw = query.value(1).toByteArray();
  row.position = query.value(2).toInt();
  row.crcOk = query.value(3).toInt() != 0;
  row.rebuilt = query.value(4).toInt() != 0;
  row.download = query.value(5).toLongLong();
  row.instrument = query.value(6).toInt();
  Archive::Decode(row.raw.toHex(), &row.record);
  return row;
}

QString WhereOf(const TFilter& filter, QVariantList* values, bool forceBounded) {
  QStringList conditions;
  if (filter.from.isValid()) {
    conditions << QStringLiteral("r.stamp >= ?");
    *values << StampOf(filter.from);
  }
  if (filter.to.isValid()) {
    conditions << QStringLiteral("r.stamp < ?");
    *values << StampOf(filter.to);
  }
  if (forceBounded && !filter.Bounded()) conditions << QStringLiteral("r.stamp IS NOT NULL");
  if (!filter.object.isEmpty()) {
    conditions << QStringLiteral("r.object = ?");
    *values << filter.object;
  }
  if (filter.instrument > 0) {
    conditions << QStringLiteral("r.instrument_id = (SELECT i.id FROM history_instruments i WHERE i.number = ?)");
    *values << filter.instrument;
  }
  if (filter.download > 0) {
    conditions << QStringLiteral("r.download_id = ?");
    *values << filter.download;
  }
  return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

bool THistoryStore::Downloads(QList<TDownloadRow>* rows) {
  rows->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlQuery query(impl_->Db());
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral(
          "SELECT d.id, d.taken, d.port, (SELECT i.number FROM history_instruments i WHERE i.id = d.instrument_id), "
          "d.source, d.file, d.records_read, d.records_new, d.records_known, d.records_blank, d.records_bad_crc "
          "FROM history_downloads d ORDER BY d.taken DESC, d.id DESC")))
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  while (query.next()) {
    TDownloadRow row;
    row.id = query.value(0).toLongLong();
    row.taken = QDateTime::fromSecsSinceEpoch(query.value(1).toLongLong()).toLocalTime();
    row.port = query.value(2).toString();
    row.instrument = query.value(3).toInt();
    SourceFromWord(query.value(4).toString(), &row.source);
    row.file = query.value(5).toString();
    row.records = query.value(6).toInt();
    row.counts.added = query.value(7).toInt();
    row.counts.known = query.value(8).toInt();
    row.counts.blank = query.value(9).toInt();
    row.counts.badCrc = query.value(10).toInt();
    rows->append(row);
  }
  return true;
}

bool THistoryStore::Instruments(QList<int>* numbers) {
  numbers->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlQuery query(impl_->Db());
  if (!query.exec(QStringLiteral("SELECT number FROM history_instruments ORDER BY number")))
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  while (query.next()) numbers->append(query.value(0).toInt());
  return true;
}

bool THistoryStore::Objects(QStringList* names) {
  names->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlQuery query(impl_->Db());
  if (!query.exec(QStringLiteral("SELECT DISTINCT object FROM history_records ORDER BY object")))
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  while (query.next()) names->append(query.value(0).toString());
  return true;
}

bool THistoryStore::Count(const TFilter& filter, qint64* count) {
  *count = 0;
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  const auto add = [&](const QString& sql, const QVariantList& values) {
    QSqlQuery query(impl_->Db());
    if (!Run(query, sql, values) || !query.next())
      return Fail(FailureText(query.lastError(), impl_->server, location_.name));
    *count += query.value(0).toLongLong();
    return true;
  };
  const auto records = [&](const TFilter& part) {
    QVariantList values;
    return add(QStringLiteral("SELECT COUNT(*) FROM history_records r") + WhereOf(part, &values), values);
  };
  if (filter.download > 0) return records(filter);
  // The whole hours inside the period from the hours' table, the parts of
  // an hour at its ends (and the records without a time when the period is
  // open) from the records.
  constexpr qint64 kHour = 3600;
  const qint64 firstHour = filter.from.isValid() ? (StampOf(filter.from) + kHour - 1) / kHour
                                                 : std::numeric_limits<qint64>::min() / kHour;
  const qint64 lastHour = filter.to.isValid() ? StampOf(filter.to) / kHour : std::numeric_limits<qint64>::max() / kHour;
  if (lastHour - firstHour < 2) return records(filter);
  TFilter before = filter, after = filter;
  if (filter.from.isValid()) {
    before.to = TimeOfStamp(firstHour * kHour);
    if (!records(before)) return false;
  }
  if (filter.to.isValid()) {
    after.from = TimeOfStamp(lastHour * kHour);
    if (!records(after)) return false;
  }
  QVariantList values{firstHour, lastHour};
  QString where = QStringLiteral(" WHERE h.hour >= ? AND h.hour < ?");
  QString timeless = QStringLiteral(" WHERE r.stamp IS NULL");
  QVariantList timelessValues;
  if (!filter.object.isEmpty()) {
    where += QStringLiteral(" AND h.object = ?");
    timeless += QStringLiteral(" AND r.object = ?");
    values << filter.object;
    timelessValues << filter.object;
  }
  if (filter.instrument > 0) {
    where += QStringLiteral(" AND h.instrument_id = (SELECT i.id FROM history_instruments i WHERE i.number = ?)");
    timeless += QStringLiteral(" AND r.instrument_id = (SELECT i.id FROM history_instruments i WHERE i.number = ?)");
    values << filter.instrument;
    timelessValues << filter.instrument;
  }
  if (!filter.Bounded() &&
      !add(QStringLiteral("SELECT COUNT(*) FROM history_records r") + timeless, timelessValues))
    return false;
  return add(QStringLiteral("SELECT COALESCE(SUM(h.records), 0) FROM history_hours h") + where, values);
}

bool THistoryStore::Rows(const TFilter& filter, qint64 offset, int count, QList<THistoryRow>* rows) {
  rows->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QVariantList values;
  const QString where = WhereOf(filter, &values);
  values << count << offset;
  QSqlQuery query(impl_->Db());
  query.setForwardOnly(true);
  if (!Run(query,
           QStringLiteral("SELECT ") + QLatin1String(kRecordColumns) + QStringLiteral(" FROM history_records r") + where +
               OrderOf(impl_->server) + QStringLiteral(" LIMIT ? OFFSET ?"),
           values))
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  rows->reserve(count);
  while (query.next()) rows->append(RowOf(query));
  return true;
}

bool THistoryStore::ForEach(const TFilter& filter, const std::function<bool(const THistoryRow&)>& take) {
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QVariantList values;
  QSqlQuery query(impl_->Db());
  query.setForwardOnly(true);
  if (!Run(query,
           QStringLiteral("SELECT ") + QLatin1String(kRecordColumns) + QStringLiteral(" FROM history_records r") +
               WhereOf(filter, &values) + OrderOf(impl_->server),
           values))
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  while (query.next())
    if (!take(RowOf(query))) break;
  if (query.lastError().isValid()) return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  return true;
}

bool THistoryStore::Envelope(const TFilter& filter, int buckets, QList<TEnvelopeBucket>* envelope) {
  envelope->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  if (!filter.from.isValid() || !filter.to.isValid() || buckets < 1)
    return Fail(QStringLiteral("Для графика нужен период (начало и конец) и ширина в точках"));
  const qint64 from = StampOf(filter.from);
  const qint64 span = StampOf(filter.to) - from;
  if (span <= 0) return Fail(QStringLiteral("Конец периода графика должен быть позже его начала"));
  envelope->resize(buckets);
  const auto add = [&](const QString& sql, const QVariantList& values) {
    QSqlQuery query(impl_->Db());
    query.setForwardOnly(true);
    if (!Run(query, sql, values)) return Fail(FailureText(query.lastError(), impl_->server, location_.name));
    while (query.next()) {
      const qint64 b = query.value(0).toLongLong();
      if (b < 0 || b >= buckets) continue;
      TEnvelopeBucket& bucket = (*envelope)[static_cast<int>(b)];
      bucket.records += query.value(1).toLongLong();
      for (std::size_t c = 0; c < 2; ++c) {
        const QVariant least = query.value(2 + 2 * static_cast<int>(c)), most = query.value(3 + 2 * static_cast<int>(c));
        if (least.isNull()) continue;
        bucket.least[c] = bucket.has[c] ? std::min(bucket.least[c], least.toDouble()) : least.toDouble();
        bucket.most[c] = bucket.has[c] ? std::max(bucket.most[c], most.toDouble()) : most.toDouble();
        bucket.has[c] = true;
      }
    }
    return true;
  };
  // The records of [first, last), grouped by the pixel column each falls in.
  const auto records = [&](qint64 first, qint64 last) {
    if (first >= last) return true;
    TFilter part = filter;
    part.from = TimeOfStamp(first);
    part.to = TimeOfStamp(last);
    QVariantList values{from, buckets, span};
    const QString where = WhereOf(part, &values);
    return add(QStringLiteral("SELECT (r.stamp - ?) * ? / ? AS b, COUNT(*), MIN(r.ch1_value), MAX(r.ch1_value), "
                              "MIN(r.ch2_value), MAX(r.ch2_value) FROM history_records r") +
                   where + QStringLiteral(" GROUP BY b"),
               values);
  };
  // A column of four hours and more: the whole hours inside the period from
  // the hours' table, the parts of an hour at its ends from the records.
  constexpr qint64 kHour = 3600;
  const qint64 firstHour = (from + kHour - 1) / kHour, lastHour = (from + span) / kHour;
  if (span / buckets < 4 * kHour || filter.download > 0 || lastHour <= firstHour) return records(from, from + span);
  QVariantList values{kHour, from, buckets, span, firstHour, lastHour};
  QString where = QStringLiteral(" WHERE h.hour >= ? AND h.hour < ?");
  if (!filter.object.isEmpty()) {
    where += QStringLiteral(" AND h.object = ?");
    values << filter.object;
  }
  if (filter.instrument > 0) {
    where += QStringLiteral(" AND h.instrument_id = (SELECT i.id FROM history_instruments i WHERE i.number = ?)");
    values << filter.instrument;
  }
  return records(from, firstHour * kHour) && records(lastHour * kHour, from + span) &&
         add(QStringLiteral("SELECT (h.hour * ? - ?) * ? / ? AS b, SUM(h.records), MIN(h.ch1_min), MAX(h.ch1_max), "
                            "MIN(h.ch2_min), MAX(h.ch2_max) FROM history_hours h") +
                 where + QStringLiteral(" GROUP BY b"),
             values);
}

bool THistoryStore::Statistics(const TFilter& filter, int periodSeconds, std::array<TChannelStatistics, 2>* channels) {
  *channels = {};
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QVariantList values;
  const QString where = WhereOf(filter, &values);
  QSqlQuery query(impl_->Db());
  query.setForwardOnly(true);
  if (!Run(query,
           QStringLiteral("SELECT COUNT(r.ch1_value), MIN(r.ch1_value), MAX(r.ch1_value), AVG(r.ch1_value), "
                          "COUNT(r.ch2_value), MIN(r.ch2_value), MAX(r.ch2_value), AVG(r.ch2_value) "
                          "FROM history_records r") +
               where,
           values) ||
      !query.next())
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  for (int c = 0; c < 2; ++c) {
    TChannelStatistics& s = (*channels)[static_cast<std::size_t>(c)];
    s.count = query.value(4 * c).toLongLong();
    s.least = query.value(4 * c + 1).toDouble();
    s.most = query.value(4 * c + 2).toDouble();
    s.mean = query.value(4 * c + 3).toDouble();
  }
  query.finish();
  if ((*channels)[0].count < 2 && (*channels)[1].count < 2) return true;
  // The gaps: each record with a value of a channel against the latest
  // record before it in time with a value of that channel.
  const auto gap = [&](int c, qint64 after, qint64 before) {
    if (before - after <= periodSeconds) return;
    TChannelStatistics& s = (*channels)[static_cast<std::size_t>(c)];
    ++s.gapCount;
    s.longestGap = std::max(s.longestGap, before - after);
    if (s.gaps.size() < kMaxGaps) s.gaps.append({TimeOfStamp(after), TimeOfStamp(before)});
  };
  QVariantList gapValues;
  const QString gapWhere = WhereOf(filter, &gapValues, true);
  if (impl_->server) {
    // On the server, both channels in one pass of a window: the latest
    // earlier time with a value is the greatest; only the gaps come back,
    // in time order.
    const QString latest = QStringLiteral(
        "CASE WHEN r.ch%1_value IS NOT NULL THEN MAX(CASE WHEN r.ch%1_value IS NOT NULL THEN r.stamp END) OVER w END "
        "AS prev%1");
    gapValues << periodSeconds << periodSeconds;
    if (!Run(query,
             QStringLiteral("SELECT g.stamp, g.prev1, g.prev2 FROM (SELECT r.stamp AS stamp, ") + latest.arg(1) +
                 QStringLiteral(", ") + latest.arg(2) + QStringLiteral(" FROM history_records r") + gapWhere +
                 QStringLiteral(" WINDOW w AS (ORDER BY r.stamp, r.id ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING)) g "
                                "WHERE g.stamp - g.prev1 > ? OR g.stamp - g.prev2 > ? ORDER BY g.stamp"),
             gapValues))
      return Fail(FailureText(query.lastError(), impl_->server, location_.name));
    while (query.next()) {
      const qint64 stamp = query.value(0).toLongLong();
      for (int c = 0; c < 2; ++c)
        if (!query.value(1 + c).isNull()) gap(c, query.value(1 + c).toLongLong(), stamp);
    }
  } else {
    // In the file, the times read once in the order of their index: SQLite
    // copies every row of a window into a temporary table, which costs
    // twice this reading.
    if (!Run(query,
             QStringLiteral("SELECT r.stamp, r.ch1_value IS NOT NULL, r.ch2_value IS NOT NULL FROM history_records r") +
                 gapWhere + OrderOf(false),
             gapValues))
      return Fail(FailureText(query.lastError(), impl_->server, location_.name));
    std::array<std::optional<qint64>, 2> last;
    while (query.next()) {
      const qint64 stamp = query.value(0).toLongLong();
      for (int c = 0; c < 2; ++c) {
        if (query.value(1 + c).toInt() == 0) continue;
        if (last[static_cast<std::size_t>(c)]) gap(c, *last[static_cast<std::size_t>(c)], stamp);
        last[static_cast<std::size_t>(c)] = stamp;
      }
    }
  }
  if (query.lastError().isValid()) return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  return true;
}

bool THistoryStore::ExportCsv(const TFilter& filter, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return Fail(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
  bool written = file.write(CsvLine(ArchiveCsvHeader())) >= 0;
  if (!ForEach(filter, [&](const THistoryRow& row) {
        written = written && file.write(CsvLine(ArchiveCsvRow(row.position, row.record))) >= 0;
        return written;
      })) {
    file.cancelWriting();
    return false;
  }
  if (!written || !file.commit())
    return Fail(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
  return true;
}

bool THistoryStore::ExportWorkbook(const TFilter& filter, const QString& path, const QDate& date) {
  qint64 count = 0;
  if (!Count(filter, &count)) return false;
  if (count > kWorkbookRows)
    return Fail(QStringLiteral("В выборке %1 записей, а в лист .xlsx помещается не больше %2: сузьте период или "
                               "сохраните CSV")
                    .arg(count)
                    .arg(kWorkbookRows));
  QList<QStringList> rows;
  rows.reserve(count);
  if (!ForEach(filter, [&](const THistoryRow& row) {
        rows << Archive::Cells(row.position, row.record);
        return true;
      }))
    return false;
  TXlsxWorkbook book(path, TXlsxPlacement::Replace);
  Archive::LayWorkbook(book, Archive::Headers(), rows, date);
  if (!book.Write()) return Fail(QStringLiteral("Не удалось записать файл %1: %2").arg(path, book.ErrorText()));
  return true;
}

}  // namespace History
