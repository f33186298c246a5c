// SPDX-License-Identifier: GPL-3.0-or-later
// The hours' summaries made from the records: after a download for the
// hours it changed, once for all hours when the schema is brought up to
// version 3, and for the whole check against what is stored.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "history_impl.h"

namespace History {

namespace {

// One hour of one object and instrument, as its records make it. Its
// times go in order of the second, then of which channels have a value,
// whatever order the records came in.
struct TSummary {
  // records counts every row of the hour, even one with neither channel; count holds only the
  // values present, so records can exceed both counts, and least and most mean something only
  // while count is above zero.
  qint64 records = 0;
  std::array<qint64, 2> count{};
  std::array<double, 2> sum{}, least{}, most{};
  // One 16-bit word a record: the second within the hour in the low 12 bits, ORed with the
  // kTimeHasValue bit of each channel that has a value.
  std::vector<quint16> entries;

  void Add(qint64 stamp, const QVariant& value1, const QVariant& value2) {
    ++records;
    // The stamp's offset into its hour: for stamp 7265, 7265 / 3600 * 3600 is 7200, so time starts
    // as 65, and with a channel-1 value it becomes 65 | 0x1000.
    quint16 time = static_cast<quint16>(stamp - stamp / kHour * kHour);
    const QVariant* values[2] = {&value1, &value2};
    for (std::size_t c = 0; c < 2; ++c) {
      if (values[c]->isNull()) continue;
      const double v = values[c]->toDouble();
      // The first value a channel gets sets both least and most, so their zero starting values are
      // never compared against.
      least[c] = count[c] > 0 ? std::min(least[c], v) : v;
      most[c] = count[c] > 0 ? std::max(most[c], v) : v;
      sum[c] += v;
      ++count[c];
      time |= kTimeHasValue[c];
    }
    entries.push_back(time);
  }
  // Sorts entries in place, so calling it again gives the same bytes; each word is written low
  // byte first, giving the two little-endian bytes a record that the times column holds.
  QByteArray Times() {
    std::sort(entries.begin(), entries.end(), [](quint16 a, quint16 b) {
      // Ordering by the second first and then by the whole word puts records of the same second in
      // a fixed order by their channel bits, so two builds from the same records give equal bytes.
      return std::pair(a & kTimeSecondMask, a) < std::pair(b & kTimeSecondMask, b);
    });
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(2 * entries.size()));
    for (const quint16 time : entries) bytes.append(static_cast<char>(time & 0xFF)).append(static_cast<char>(time >> 8));
    return bytes;
  }
};

using TKey = std::tuple<qint64, QString, qint64>;  // hour, object, instrument (0: not known)
using TSummaries = std::map<TKey, TSummary>;

// The summaries of the records of [from, to) (every dated record when
// `all`: the table read through, in no order).
bool Summarise(QSqlDatabase& db, qint64 from, qint64 to, bool all, TSummaries* summaries, QSqlError* error) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  const QString sql = QStringLiteral(
                          "SELECT r.stamp, r.object, COALESCE(r.instrument_id, 0), r.ch1_value, r.ch2_value "
                          "FROM history_records r WHERE ") +
                      (all ? QStringLiteral("r.stamp IS NOT NULL") : QStringLiteral("r.stamp >= ? AND r.stamp < ?"));
  // The comma expression stores the query's error in the caller's slot, then returns false.
  if (!Run(query, sql, all ? QVariantList{} : QVariantList{from, to})) return *error = query.lastError(), false;
  while (query.next()) {
    const qint64 stamp = query.value(0).toLongLong();
    (*summaries)[{stamp / kHour, query.value(1).toString(), query.value(2).toLongLong()}].Add(stamp, query.value(3),
                                                                                             query.value(4));
  }
  if (query.lastError().isValid()) return *error = query.lastError(), false;
  return true;
}

QVariant Value(qint64 count, double value) {
  // With no values, least and most go out as a typed null double rather than the 0 left in the
  // summary.
  return count > 0 ? QVariant(value) : QVariant(QMetaType(QMetaType::Double));
}

}  // namespace

bool RebuildHours(QSqlDatabase& db, qint64 firstHour, qint64 lastHour, bool all, QSqlError* error) {
  // An empty range has nothing to rebuild, so it succeeds without touching the database.
  if (!all && firstHour >= lastHour) return true;
  TSummaries summaries;
  if (!Summarise(db, firstHour * kHour, lastHour * kHour, all, &summaries, error)) return false;
  QSqlQuery query(db);
  if (all) {
    // A full rebuild clears the table first, so hours that no longer have any record disappear
    // along with the rest.
    if (!query.exec(QStringLiteral("DELETE FROM history_hours"))) return *error = query.lastError(), false;
  } else {
    // An hour's row whose records are all gone (a workbook's rows under
    // another instrument, say) stays, holding none: a desk of a laboratory's
    // server fills in summaries and never deletes one.
    if (!Run(query, QStringLiteral("SELECT hour, object, instrument_id FROM history_hours WHERE hour >= ? AND hour < ?"),
             {firstHour, lastHour}))
      return *error = query.lastError(), false;
    while (query.next())
      summaries.try_emplace({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong()});
    if (query.lastError().isValid()) return *error = query.lastError(), false;
    // finish() releases the SELECT's result before the same query object is prepared for the
    // inserts.
    query.finish();
  }
  // 16 hours to a statement.
  constexpr int kAtOnce = 16;
  // The 13 placeholders of one row, matching the column list and the order in which values are
  // appended below.
  constexpr int kColumns = 13;
  const auto sql = [](int rows) {
    QString text = QStringLiteral(
        "INSERT INTO history_hours (hour, object, instrument_id, records, ch1_min, ch1_max, ch2_min, ch2_max, "
        "ch1_count, ch1_sum, ch2_count, ch2_sum, times) VALUES ");
    for (int row = 0; row < rows; ++row)
      text += (row > 0 ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The upsert overwrites every summary column of an existing hour with the new values, so a
    // rebuild replaces a row rather than adding to it.
    text += QStringLiteral(" ON CONFLICT (hour, object, instrument_id) DO UPDATE SET records = excluded.records");
    for (const char* column : {"ch1_min", "ch1_max", "ch2_min", "ch2_max", "ch1_count", "ch1_sum", "ch2_count", "ch2_sum",
                               "times"})
      text += QStringLiteral(", %1 = excluded.%1").arg(QLatin1String(column));
    return text;
  };
  QVariantList values;
  int rows = 0, prepared = 0;
  const auto flush = [&]() {
    if (rows == 0) return true;
    // Full batches reuse the statement already prepared; only a shorter final batch, such as 5
    // rows after 16, prepares a new one.
    if (rows != prepared) {
      if (!query.prepare(sql(rows))) return *error = query.lastError(), false;
      prepared = rows;
    }
    // Values bind by position, row after row, so the order of the appends in the loop must match
    // the column order in sql().
    for (int v = 0; v < rows * kColumns; ++v) query.bindValue(v, values[v]);
    if (!query.exec()) return *error = query.lastError(), false;
    values.clear();
    rows = 0;
    return true;
  };
  for (auto& [key, s] : summaries) {
    values << std::get<0>(key) << std::get<1>(key) << std::get<2>(key) << s.records;
    for (std::size_t c = 0; c < 2; ++c) values << Value(s.count[c], s.least[c]) << Value(s.count[c], s.most[c]);
    for (std::size_t c = 0; c < 2; ++c) values << s.count[c] << s.sum[c];
    values << s.Times();
    // Each full batch of 16 goes out at once; whatever remains after the loop goes out in the
    // final flush.
    if (++rows == kAtOnce && !flush()) return false;
  }
  return flush();
}

bool CompareHours(QSqlDatabase& db, QStringList* problems, QSqlError* error) {
  TSummaries expected;
  // The expected summaries are built from all dated records; the from and to arguments are ignored
  // when all is set.
  if (!Summarise(db, 0, 0, true, &expected, error)) return false;
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT hour, object, instrument_id, records, ch1_count, ch1_sum, ch1_min, ch1_max, "
                                 "ch2_count, ch2_sum, ch2_min, ch2_max, times FROM history_hours")))
    return *error = query.lastError(), false;
  qint64 wrong = 0;
  TKey first;
  const auto note = [&](const TKey& key) {
    // Only the first mismatch is kept, for the message; every later one just adds to the count.
    if (wrong++ == 0) first = key;
  };
  while (query.next()) {
    const TKey key{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong()};
    const auto it = expected.find(key);
    if (it == expected.end()) {
      // A row whose records are gone holds none.
      if (query.value(3).toLongLong() != 0 || !query.value(12).toByteArray().isEmpty()) note(key);
      continue;
    }
    // Calling Times() sorts the expected entries, so they compare byte for byte with the stored
    // column.
    bool same = query.value(3).toLongLong() == it->second.records && query.value(12).toByteArray() == it->second.Times();
    for (int c = 0; same && c < 2; ++c) {
      const TSummary& s = it->second;
      const std::size_t k = static_cast<std::size_t>(c);
      const int at = 4 + 4 * c;
      same = query.value(at).toLongLong() == s.count[k] &&
             std::abs(query.value(at + 1).toDouble() - s.sum[k]) <= 1e-9 * std::max(1.0, std::abs(s.sum[k])) &&
             (s.count[k] == 0 ? query.value(at + 2).isNull()
                              : query.value(at + 2).toDouble() == s.least[k] && query.value(at + 3).toDouble() == s.most[k]);
    }
    if (!same) note(key);
    // Erasing each matched hour leaves in expected only the hours that have records but no stored
    // row.
    expected.erase(it);
  }
  if (query.lastError().isValid()) return *error = query.lastError(), false;
  for (const auto& [key, s] : expected) note(key);
  // Mismatches are reported in problems, so the function still returns true; false means only that
  // a query failed.
  if (wrong == 0) return true;
  QString instrument = QStringLiteral("не известен");
  if (std::get<2>(first) != 0) {
    if (!Run(query, QStringLiteral("SELECT number FROM history_instruments WHERE id = ?"), {std::get<2>(first)}))
      return *error = query.lastError(), false;
    // If no instrument with that id is found, the label stays as not known.
    if (query.next()) instrument = QStringLiteral("№ %1").arg(query.value(0).toInt());
  }
  problems->append(QStringLiteral("Сводка по часам расходится с записями в часах: %1 (первый — %2, объект «%3», "
                                  "прибор %4); счёт записей, график и статистика длинных периодов неверны")
                       .arg(wrong)
                       .arg(TimeOfStamp(std::get<0>(first) * kHour).toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                            std::get<1>(first), instrument));
  return true;
}

}  // namespace History
