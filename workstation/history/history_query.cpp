// SPDX-License-Identifier: GPL-3.0-or-later
// What the history gives back: downloads, selections of records a page at
// a time, a chart's envelope, statistics, and a selection written out.
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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

// The whole hours [first, last) inside a selection's period (an open end
// reaching as far as hours go).
struct TSpan {
  qint64 first = 0, last = 0;
};
TSpan SpanOf(const TFilter& filter) {
  return {filter.from.isValid() ? (StampOf(filter.from) + kHour - 1) / kHour : std::numeric_limits<qint64>::min() / kHour,
          filter.to.isValid() ? StampOf(filter.to) / kHour : std::numeric_limits<qint64>::max() / kHour};
}
// The selection's records before its first whole hour, and after its last.
TFilter HeadOf(const TFilter& filter, const TSpan& span) {
  TFilter head = filter;
  head.to = TimeOfStamp(span.first * kHour);
  return head;
}
TFilter TailOf(const TFilter& filter, const TSpan& span) {
  TFilter tail = filter;
  tail.from = TimeOfStamp(span.last * kHour);
  return tail;
}
// The records without a time of a selection without a period.
QString TimelessWhere(const TFilter& filter, QVariantList* values) {
  TFilter any = filter;
  any.from = any.to = QDateTime();
  const QString where = WhereOf(any, values);
  return (where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND ")) + QStringLiteral("r.stamp IS NULL");
}
// The hours' rows of the selection's whole hours.
QString HoursWhere(const TFilter& filter, const TSpan& span, QVariantList* values) {
  QString where = QStringLiteral(" WHERE h.hour >= ? AND h.hour < ?");
  *values << span.first << span.last;
  if (!filter.object.isEmpty()) {
    where += QStringLiteral(" AND h.object = ?");
    *values << filter.object;
  }
  if (filter.instrument > 0) {
    where += QStringLiteral(" AND h.instrument_id = (SELECT i.id FROM history_instruments i WHERE i.number = ?)");
    *values << filter.instrument;
  }
  return where;
}
// " WHERE <the selection> AND <more>".
QString WhereAnd(const TFilter& filter, const QString& more, QVariantList* values) {
  const QString where = WhereOf(filter, values);
  return (where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND ")) + more;
}

// Whether the hours' table answers for the whole hours of a selection:
// not for one download's records, nor for a period of less than two hours.
bool UseHours(const THistoryStore::TImpl& impl, const TFilter& filter, const TSpan& span) {
  return impl.hoursExact && filter.download == 0 && span.last - span.first >= 2;
}

// A selection's statistics gathered in time order: values by the lot (an
// hour's summary) or one by one, times one by one.
class TGather {
 public:
  TGather(int period, std::array<TChannelStatistics, 2>* channels) : period_(period), channels_(channels) {}

  void Values(std::size_t c, qint64 count, double sum, double least, double most) {
    if (count <= 0) return;
    TChannelStatistics& s = (*channels_)[c];
    s.least = s.count > 0 ? std::min(s.least, least) : least;
    s.most = s.count > 0 ? std::max(s.most, most) : most;
    s.count += count;
    sums_[c] += sum;
  }
  // A record at `stamp`, with a value of each channel or not: against the
  // latest earlier record with a value of that channel.
  void Time(qint64 stamp, std::array<bool, 2> has) {
    for (std::size_t c = 0; c < 2; ++c) {
      if (!has[c]) continue;
      if (last_[c] && stamp - *last_[c] > period_) {
        TChannelStatistics& s = (*channels_)[c];
        ++s.gapCount;
        s.longestGap = std::max(s.longestGap, stamp - *last_[c]);
        if (s.gaps.size() < kMaxGaps) s.gaps.append({TimeOfStamp(*last_[c]), TimeOfStamp(stamp)});
      }
      last_[c] = stamp;
    }
  }
  void Finish() {
    for (std::size_t c = 0; c < 2; ++c)
      if ((*channels_)[c].count > 0) (*channels_)[c].mean = sums_[c] / static_cast<double>((*channels_)[c].count);
  }

 private:
  int period_;
  std::array<TChannelStatistics, 2>* channels_;
  std::array<double, 2> sums_{};
  std::array<std::optional<qint64>, 2> last_;
};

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
  const TSpan span = SpanOf(filter);
  if (!UseHours(*impl_, filter, span)) return records(filter);
  // The whole hours inside the period from the hours' table, the parts of
  // an hour at its ends (and the records without a time when the period is
  // open) from the records.
  if (filter.from.isValid() && !records(HeadOf(filter, span))) return false;
  if (filter.to.isValid() && !records(TailOf(filter, span))) return false;
  QVariantList values;
  if (!filter.Bounded() &&
      !add(QStringLiteral("SELECT COUNT(*) FROM history_records r") + TimelessWhere(filter, &values), values))
    return false;
  values.clear();
  return add(QStringLiteral("SELECT COALESCE(SUM(h.records), 0) FROM history_hours h") + HoursWhere(filter, span, &values),
             values);
}

bool THistoryStore::Rows(const TFilter& filter, qint64 offset, int count, QList<THistoryRow>* rows) {
  rows->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  if (count <= 0 || offset < 0) return true;
  const auto fail = [&](const QSqlQuery& query) {
    return Fail(FailureText(query.lastError(), impl_->server, location_.name));
  };
  // Deep in the selection, the place is found first: the hour that holds
  // the row at `offset` (by the hours' running count), so that the rows
  // skipped are those of one hour at most, not all those before it. Near
  // its beginning, skipping the rows costs less than that.
  constexpr qint64 kSeekFrom = 1024;
  TFilter part = filter;
  qint64 skip = offset;
  const TSpan span = SpanOf(filter);
  if (offset >= kSeekFrom && UseHours(*impl_, filter, span)) {
    QSqlQuery query(impl_->Db());
    const auto number = [&](const QString& sql, const QVariantList& values, qint64* n) {
      if (!Run(query, sql, values) || !query.next()) return false;
      *n = query.value(0).toLongLong();
      return true;
    };
    QVariantList values;
    qint64 before = 0;  // rows ahead of the whole hours: without a time, then the head
    if (!filter.Bounded() &&
        !number(QStringLiteral("SELECT COUNT(*) FROM history_records r") + TimelessWhere(filter, &values), values, &before))
      return fail(query);
    qint64 head = 0;
    values.clear();
    if (filter.from.isValid() &&
        !number(QStringLiteral("SELECT COUNT(*) FROM history_records r") + WhereOf(HeadOf(filter, span), &values),
                values, &head))
      return fail(query);
    before += head;
    if (offset >= before) {
      values.clear();
      const QString where = HoursWhere(filter, span, &values);
      values << offset - before;
      if (!Run(query,
               QStringLiteral("SELECT g.hour, g.running - g.records FROM (SELECT h.hour AS hour, SUM(h.records) AS "
                              "records, SUM(SUM(h.records)) OVER (ORDER BY h.hour) AS running FROM history_hours h") +
                   where + QStringLiteral(" GROUP BY h.hour) g WHERE g.running > ? ORDER BY g.hour LIMIT 1"),
               values))
        return fail(query);
      if (query.next()) {
        part.from = TimeOfStamp(query.value(0).toLongLong() * kHour);
        skip = offset - before - query.value(1).toLongLong();
      } else {
        // Past the whole hours: in the tail, if the period has one.
        if (!filter.to.isValid()) return true;
        qint64 whole = 0;
        values.clear();
        if (!number(QStringLiteral("SELECT COALESCE(SUM(h.records), 0) FROM history_hours h") +
                        HoursWhere(filter, span, &values),
                    values, &whole))
          return fail(query);
        part.from = TimeOfStamp(span.last * kHour);
        skip = offset - before - whole;
      }
    }
  }
  QVariantList values;
  const QString where = WhereOf(part, &values);
  values << count << skip;
  QSqlQuery query(impl_->Db());
  query.setForwardOnly(true);
  if (!Run(query,
           QStringLiteral("SELECT ") + QLatin1String(kRecordColumns) + QStringLiteral(" FROM history_records r") + where +
               OrderOf(impl_->server) + QStringLiteral(" LIMIT ? OFFSET ?"),
           values))
    return fail(query);
  rows->reserve(count);
  while (query.next()) rows->append(RowOf(query));
  return true;
}

bool THistoryStore::RowsAfter(const TFilter& filter, const THistoryRow& after, int count, QList<THistoryRow>* rows) {
  rows->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  const auto take = [&](const TFilter& part, const QString& more, const QVariantList& keyValues, const QString& order,
                        int most) {
    QVariantList values;
    const QString where = WhereAnd(part, more, &values);
    values << keyValues << most;
    QSqlQuery query(impl_->Db());
    query.setForwardOnly(true);
    if (!Run(query,
             QStringLiteral("SELECT ") + QLatin1String(kRecordColumns) + QStringLiteral(" FROM history_records r") +
                 where + order + QStringLiteral(" LIMIT ?"),
             values))
      return Fail(FailureText(query.lastError(), impl_->server, location_.name));
    while (query.next()) rows->append(RowOf(query));
    return true;
  };
  if (count <= 0) return true;
  // The key: the row's time as stored and its id. The records with a time
  // after it, or at its time with a greater id; after one without a time,
  // those without a time with a greater id, then all with a time.
  const QDateTime time = Archive::Timestamp(after.record);
  if (time.isValid()) {
    // The key is the lower bound: the selection's own beside it would make
    // the database seek from there.
    const qint64 stamp = time.toSecsSinceEpoch();
    TFilter rest = filter;
    rest.from = QDateTime();
    return take(rest, QStringLiteral("r.stamp >= ? AND (r.stamp > ? OR r.id > ?)"), {stamp, stamp, after.id},
                OrderOf(impl_->server), count);
  }
  if (!take(filter, QStringLiteral("r.stamp IS NULL AND r.id > ?"), {after.id}, QStringLiteral(" ORDER BY r.id"), count))
    return false;
  const int more = count - static_cast<int>(rows->size());
  return more <= 0 || take(filter, QStringLiteral("r.stamp IS NOT NULL"), {}, OrderOf(impl_->server), more);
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
  const qint64 firstHour = (from + kHour - 1) / kHour, lastHour = (from + span) / kHour;
  if (span / buckets < 4 * kHour || filter.download > 0 || lastHour <= firstHour || !impl_->hoursExact)
    return records(from, from + span);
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
  const TSpan span = SpanOf(filter);
  if (impl_->HoursFull() && UseHours(*impl_, filter, span)) {
    // The whole hours from their summaries (each channel's count, sum,
    // least and greatest value, and the times of the records), the parts of
    // an hour at the period's ends from the records, in time order.
    TGather gather(periodSeconds, channels);
    QSqlQuery query(impl_->Db());
    query.setForwardOnly(true);
    const auto fail = [&] { return Fail(FailureText(query.lastError(), impl_->server, location_.name)); };
    const auto records = [&](const TFilter& part) {
      QVariantList values;
      if (!Run(query,
               QStringLiteral("SELECT r.stamp, r.ch1_value, r.ch2_value FROM history_records r") + WhereOf(part, &values) +
                   OrderOf(impl_->server),
               values))
        return false;
      while (query.next()) {
        std::array<bool, 2> has{};
        for (std::size_t c = 0; c < 2; ++c) {
          const QVariant v = query.value(1 + static_cast<int>(c));
          if ((has[c] = !v.isNull())) gather.Values(c, 1, v.toDouble(), v.toDouble(), v.toDouble());
        }
        gather.Time(query.value(0).toLongLong(), has);
      }
      return !query.lastError().isValid();
    };
    QVariantList values;
    // The values of the records without a time (an open period takes them).
    if (!filter.Bounded()) {
      if (!Run(query,
               QStringLiteral("SELECT COUNT(r.ch1_value), SUM(r.ch1_value), MIN(r.ch1_value), MAX(r.ch1_value), "
                              "COUNT(r.ch2_value), SUM(r.ch2_value), MIN(r.ch2_value), MAX(r.ch2_value) "
                              "FROM history_records r") +
                   TimelessWhere(filter, &values),
               values) ||
          !query.next())
        return fail();
      for (std::size_t c = 0; c < 2; ++c) {
        const int at = 4 * static_cast<int>(c);
        gather.Values(c, query.value(at).toLongLong(), query.value(at + 1).toDouble(), query.value(at + 2).toDouble(),
                      query.value(at + 3).toDouble());
      }
      query.finish();
    }
    if (filter.from.isValid() && !records(HeadOf(filter, span))) return fail();
    values.clear();
    if (!Run(query,
             QStringLiteral("SELECT h.hour, h.ch1_count, h.ch1_sum, h.ch1_min, h.ch1_max, h.ch2_count, h.ch2_sum, "
                            "h.ch2_min, h.ch2_max, h.times FROM history_hours h") +
                 HoursWhere(filter, span, &values) + QStringLiteral(" ORDER BY h.hour"),
             values))
      return fail();
    // The times of an hour's rows (objects, instruments) put together in
    // time order.
    std::vector<quint16> times;
    qint64 hour = 0;
    const auto hourDone = [&] {
      std::sort(times.begin(), times.end(), [](quint16 a, quint16 b) { return (a & kTimeSecondMask) < (b & kTimeSecondMask); });
      for (const quint16 t : times)
        gather.Time(hour * kHour + (t & kTimeSecondMask), {(t & kTimeHasValue[0]) != 0, (t & kTimeHasValue[1]) != 0});
      times.clear();
    };
    while (query.next()) {
      const qint64 at = query.value(0).toLongLong();
      if (at != hour) hourDone();
      hour = at;
      for (std::size_t c = 0; c < 2; ++c) {
        const int k = 1 + 4 * static_cast<int>(c);
        gather.Values(c, query.value(k).toLongLong(), query.value(k + 1).toDouble(), query.value(k + 2).toDouble(),
                      query.value(k + 3).toDouble());
      }
      const QByteArray bytes = query.value(9).toByteArray();
      for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        times.push_back(static_cast<quint16>(static_cast<uchar>(bytes[i]) | static_cast<uchar>(bytes[i + 1]) << 8));
    }
    if (query.lastError().isValid()) return fail();
    hourDone();
    if (filter.to.isValid() && !records(TailOf(filter, span))) return fail();
    gather.Finish();
    return true;
  }

  // Else from the records alone.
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
