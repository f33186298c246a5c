// SPDX-License-Identifier: GPL-3.0-or-later
// The history store on SQLite and, when a server is named, on PostgreSQL:
// what a download stores and counts, selections a page at a time (by place
// and by key), the chart's envelope and the statistics against the records
// themselves, for every kind of selection after a workbook's rows gave way
// to the records read, exports read back, and imports that add a file once.
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <map>

#include "history/archive_csv.h"
#include "history/history_import.h"
#include "history_fixture.h"
#include "instrument/archive_workbook.h"

using namespace testing_history;

namespace {

QList<QByteArray> Raw(const QList<History::THistoryRow>& rows) {
  QList<QByteArray> raw;
  for (const auto& r : rows) raw << r.raw;
  return raw;
}

// Records every `step` seconds from `start`, objects and values by number.
QList<QByteArray> Series(const QDateTime& start, int count, int step, const QString& object, int instrumentSalt = 0) {
  QList<QByteArray> records;
  for (int i = 0; i < count; ++i)
    records << Record(start.addSecs(static_cast<qint64>(i) * step), object, static_cast<float>(i % 97) - 20.5f,
                      static_cast<float>((i * 7 + instrumentSalt) % 53), 0x02, i % 10 == 9 ? 0x82 : 0x02);
  return records;
}

}  // namespace

TEST_P(StoreTest, DownloadCountsNewKnownBlankAndBadCrc) {
  const QByteArray a = Record(At(2024, 3, 11, 8), "Печь 1", 23.5f, 100.25f);
  const QByteArray b = Record(At(2024, 3, 11, 8, 1), "Печь 1", 23.75f, 100.5f);
  QByteArray broken = Record(At(2024, 3, 11, 8, 2), "Печь 1", 24.0f, 101.0f);
  broken[31] = static_cast<char>(broken[31] ^ 0x5A);
  const QByteArray blank = Archive::BlankRecordHex();
  // Bytes and hexadecimal digits alike; a record twice in one download.
  const History::TStoreCounts first = Store({a.toHex().toUpper(), b, blank, broken, a});
  EXPECT_EQ(first.added, 3);
  EXPECT_EQ(first.known, 1);
  EXPECT_EQ(first.blank, 1);
  EXPECT_EQ(first.badCrc, 1);
  const History::TStoreCounts again = Store({broken, blank, b, a}, 0, History::TSource::Reading);
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.known, 3);
  EXPECT_EQ(again.blank, 1);
  EXPECT_EQ(again.badCrc, 1);

  QList<History::TDownloadRow> downloads;
  ASSERT_TRUE(store.Downloads(&downloads));
  ASSERT_EQ(downloads.size(), 2);
  EXPECT_EQ(downloads[0].source, History::TSource::Reading);  // newest first
  EXPECT_EQ(downloads[0].instrument, 0);
  EXPECT_EQ(downloads[1].instrument, 317);
  EXPECT_EQ(downloads[1].port, QStringLiteral("COM5"));
  EXPECT_EQ(downloads[1].records, 5);
  EXPECT_EQ(downloads[1].counts.added, 3);
  QList<int> instruments;
  ASSERT_TRUE(store.Instruments(&instruments));
  EXPECT_EQ(instruments, QList<int>{317});

  QList<History::THistoryRow> rows;
  ASSERT_TRUE(store.Rows({}, 0, 100, &rows));
  ASSERT_EQ(Raw(rows), (QList<QByteArray>{a, b, broken}));
  EXPECT_TRUE(rows[0].crcOk);
  EXPECT_FALSE(rows[2].crcOk);
  EXPECT_EQ(rows[0].instrument, 317);
  EXPECT_EQ(rows[1].position, 2);
  EXPECT_EQ(Archive::ObjectName(rows[0].record), QStringLiteral("Печь 1"));
  EXPECT_EQ(rows[1].record.channels[1].value, 100.5f);

  // Anything but 32 bytes or 64 digits stores nothing of its download.
  History::TStoreCounts counts;
  EXPECT_FALSE(store.StoreDownload({}, {Record(At(2025, 1, 1), "x", 1, 2), QByteArray("0102")}, &counts));
  EXPECT_TRUE(store.ErrorText().contains(QStringLiteral("Запись 2")));
  ASSERT_TRUE(store.Downloads(&downloads));
  EXPECT_EQ(downloads.size(), 2);
}

TEST_P(StoreTest, SelectionsFilterAndPage) {
  const QList<QByteArray> first = Series(At(2024, 1, 1), 300, 60, "Камера");
  QList<QByteArray> second = Series(At(2024, 1, 1, 2), 200, 60, "Печь", 1);
  // A record with no valid time (month 13).
  QByteArray timeless = Record(At(2024, 1, 1), "Печь", 1, 2);
  timeless[15] = 13;
  const uint16_t crc = History::RecordCrc(timeless);
  timeless[30] = static_cast<char>(crc & 0xFF);
  timeless[31] = static_cast<char>(crc >> 8);
  second << timeless;
  Store(first, 317);
  Store(second, 318);

  qint64 count = 0;
  ASSERT_TRUE(store.Count({}, &count));
  EXPECT_EQ(count, 501);
  struct Case {
    const char* name;
    History::TFilter filter;
    qint64 expected;
  };
  const Case cases[] = {
      {"an hour", {At(2024, 1, 1, 1), At(2024, 1, 1, 2), {}, 0, 0}, 60},
      {"overlap of both", {At(2024, 1, 1, 2), At(2024, 1, 1, 3), {}, 0, 0}, 120},
      {"one object", {At(2024, 1, 1, 2), At(2024, 1, 1, 3), QStringLiteral("Печь"), 0, 0}, 60},
      {"one instrument", {{}, {}, {}, 317, 0}, 300},
      {"object without period keeps the timeless", {{}, {}, QStringLiteral("Печь"), 0, 0}, 201},
      {"from only", {At(2024, 1, 1, 4), {}, {}, 0, 0}, 140},
      {"an instrument never seen", {{}, {}, {}, 999, 0}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.Count(c.filter, &count)) << c.name;
    EXPECT_EQ(count, c.expected) << c.name;
  }

  // Pages put together give the whole selection in time order.
  QList<History::THistoryRow> all, page;
  ASSERT_TRUE(store.Rows({}, 0, 1000, &all));
  ASSERT_EQ(all.size(), 501);
  EXPECT_EQ(all[0].raw, timeless);  // no time: first
  for (int i = 2; i < all.size(); ++i)
    ASSERT_LE(Archive::Timestamp(all[i - 1].record), Archive::Timestamp(all[i].record)) << i;
  QList<QByteArray> joined;
  for (qint64 offset = 0; offset < 501; offset += 37) {
    ASSERT_TRUE(store.Rows({}, offset, 37, &page));
    joined << Raw(page);
  }
  EXPECT_EQ(joined, Raw(all));
  ASSERT_TRUE(store.Rows({}, 600, 10, &page));
  EXPECT_TRUE(page.isEmpty());
  QStringList objects;
  ASSERT_TRUE(store.Objects(&objects));
  EXPECT_EQ(objects, (QStringList{QStringLiteral("Камера"), QStringLiteral("Печь")}));
}

TEST_P(StoreTest, EnvelopeAndStatisticsMatchTheRecords) {
  QList<QByteArray> records = Series(At(2024, 5, 1), 1000, 30, "Камера");
  // A gap of an hour after record 499, and an error reading.
  for (int i = 500; i < 1000; ++i) {
    Archive::TRecord r;
    Archive::Decode(records[i].toHex(), &r);
    records[i] = Record(Archive::Timestamp(r).addSecs(3600), "Камера", r.channels[0].value, r.channels[1].value,
                        i == 700 ? 0x12 : 0x02, r.channels[1].state);
  }
  Store(records);
  History::TFilter filter{At(2024, 5, 1), At(2024, 5, 2), {}, 0, 0};
  // Columns of 36 minutes (from the records), of six hours and of 10 h
  // 40 min (from the hours' table, the period's ends from the records).
  std::array<std::vector<double>, 2> values;
  for (const auto& [filter_, kBuckets] : {std::pair{filter, 40}, std::pair{filter, 4},
                                          std::pair{History::TFilter{At(2024, 4, 30, 23, 50), At(2024, 5, 1, 21, 10), {}, 0, 0}, 2}}) {
    QList<History::TEnvelopeBucket> envelope;
    ASSERT_TRUE(store.Envelope(filter_, kBuckets, &envelope));
    ASSERT_EQ(envelope.size(), kBuckets);
    // The same from the records.
    const qint64 from = History::StampOf(filter_.from), span = History::StampOf(filter_.to) - from;
    std::map<int, std::array<std::vector<double>, 2>> slices;
    std::map<int, qint64> counts;
    for (const QByteArray& raw : records) {
      Archive::TRecord r;
      Archive::Decode(raw.toHex(), &r);
      const qint64 at = History::StampOf(Archive::Timestamp(r)) - from;
      if (at < 0 || at >= span) continue;
      const int b = static_cast<int>(at * kBuckets / span);
      ++counts[b];
      for (int c = 0; c < 2; ++c)
        if (Archive::ReadingOf(r.channels[c]) == Archive::TReading::Value) {
          slices[b][c].push_back(r.channels[c].value);
          if (kBuckets == 40) values[c].push_back(r.channels[c].value);
        }
    }
    for (int b = 0; b < kBuckets; ++b) {
      EXPECT_EQ(envelope[b].records, counts[b]) << kBuckets << " columns, column " << b;
      for (int c = 0; c < 2; ++c) {
        const std::vector<double>& v = slices[b][c];
        ASSERT_EQ(envelope[b].has[c], !v.empty()) << kBuckets << " columns, column " << b << " " << c;
        if (v.empty()) continue;
        EXPECT_EQ(envelope[b].least[c], *std::min_element(v.begin(), v.end())) << kBuckets << ": " << b;
        EXPECT_EQ(envelope[b].most[c], *std::max_element(v.begin(), v.end())) << kBuckets << ": " << b;
      }
    }
  }

  std::array<History::TChannelStatistics, 2> stats;
  ASSERT_TRUE(store.Statistics(filter, 30, &stats));
  for (int c = 0; c < 2; ++c) {
    const std::vector<double>& v = values[c];
    EXPECT_EQ(stats[c].count, static_cast<qint64>(v.size()));
    EXPECT_EQ(stats[c].least, *std::min_element(v.begin(), v.end()));
    EXPECT_EQ(stats[c].most, *std::max_element(v.begin(), v.end()));
    double sum = 0;
    for (double x : v) sum += x;
    EXPECT_NEAR(stats[c].mean, sum / static_cast<double>(v.size()), 1e-9);
  }
  // Channel 1: the hour's gap and the error's (60 s); channel 2 is off every
  // tenth record (60 s each) besides the hour.
  EXPECT_EQ(stats[0].gapCount, 2);
  EXPECT_EQ(stats[0].longestGap, 3630);
  ASSERT_EQ(stats[0].gaps.size(), 2);
  EXPECT_EQ(stats[0].gaps[0].after, At(2024, 5, 1) .addSecs(499 * 30));
  EXPECT_EQ(stats[0].gaps[0].Seconds(), 3630);
  EXPECT_EQ(stats[0].gaps[1].Seconds(), 60);
  // (record 499 is off too, so its neighbours are 3660 s apart).
  EXPECT_EQ(stats[1].gapCount, 99);
  EXPECT_EQ(stats[1].longestGap, 3660);
  // A period of an hour and more: no gap but the one.
  ASSERT_TRUE(store.Statistics(filter, 3600, &stats));
  EXPECT_EQ(stats[0].gapCount, 1);

  QList<History::TEnvelopeBucket> envelope;
  EXPECT_FALSE(store.Envelope({}, 40, &envelope));
  EXPECT_FALSE(store.ErrorText().isEmpty());
}

TEST_P(StoreTest, GapsPastTheListedOnesAndAtTheSelectionsEdges) {
  // A record every two minutes against a period of one: every step is a
  // gap; channel 2 is off every tenth record, so its gaps are of 2 and 4 min.
  Store(Series(At(2024, 5, 1), 1200, 120, "Камера"));
  std::array<History::TChannelStatistics, 2> stats;
  ASSERT_TRUE(store.Statistics({}, 60, &stats));
  EXPECT_EQ(stats[0].gapCount, 1199);
  EXPECT_EQ(stats[0].longestGap, 120);
  EXPECT_EQ(stats[1].gapCount, 1079);
  EXPECT_EQ(stats[1].longestGap, 240);
  for (const History::TChannelStatistics& s : stats) {
    ASSERT_EQ(s.gaps.size(), History::kMaxGaps);
    EXPECT_EQ(s.gaps.first().after, At(2024, 5, 1));
    for (int i = 1; i < s.gaps.size(); ++i) EXPECT_EQ(s.gaps[i].after, s.gaps[i - 1].before);
  }
  EXPECT_EQ(stats[0].gaps.last().before, At(2024, 5, 1).addSecs(1000 * 120));
  EXPECT_EQ(stats[1].gaps[8].Seconds(), 240);

  // A selection from just after record 10 to just after record 20: the gaps
  // lie between its own records only, none reaches back to record 10.
  const History::TFilter inner{At(2024, 5, 1).addSecs(10 * 120 + 1), At(2024, 5, 1).addSecs(20 * 120 + 1), {}, 0, 0};
  ASSERT_TRUE(store.Statistics(inner, 60, &stats));
  EXPECT_EQ(stats[0].gapCount, 9);
  ASSERT_FALSE(stats[0].gaps.isEmpty());
  EXPECT_EQ(stats[0].gaps.first().after, At(2024, 5, 1).addSecs(11 * 120));
  EXPECT_EQ(stats[1].gapCount, 8);  // record 19 is off: 18 to 20 is one gap
  ASSERT_TRUE(store.Statistics(inner, 240, &stats));
  EXPECT_EQ(stats[0].gapCount + stats[1].gapCount, 0);
}

TEST_P(StoreTest, ExportsReadBackAndAFileIsImportedOnce) {
  const QList<QByteArray> records = Series(At(2024, 2, 28, 23), 150, 60, "Объект, 1");
  Store(records);
  const History::TFilter all;

  // CSV: the columns of vks4250 archive --csv, one row a record.
  const QString csv = folder.filePath(QStringLiteral("out.csv"));
  ASSERT_TRUE(store.ExportCsv(all, csv)) << store.ErrorText().toStdString();
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray expected = CsvLine(ArchiveCsvHeader());
  for (int i = 0; i < records.size(); ++i) {
    Archive::TRecord r;
    Archive::Decode(records[i].toHex(), &r);
    expected += CsvLine(ArchiveCsvRow(i + 1, r));
  }
  EXPECT_EQ(file.readAll(), expected);

  // The workbook, imported back: every row shows a record held, so nothing
  // is new; the same file again is not taken at all.
  const QString book = folder.filePath(QStringLiteral("out.xlsx"));
  ASSERT_TRUE(store.ExportWorkbook(all, book, QDate(2024, 3, 1))) << store.ErrorText().toStdString();
  History::TStoreCounts counts;
  QString error;
  ASSERT_TRUE(History::ImportFile(store, book, &counts, &error)) << error.toStdString();
  EXPECT_EQ(counts.added, 0);
  EXPECT_EQ(counts.known, 150);
  ASSERT_TRUE(History::ImportFile(store, book, &counts, &error));
  EXPECT_TRUE(counts.alreadyImported);

  // A backup file of the same records: all known; a second time: not taken.
  const QString backup = folder.filePath(QStringLiteral("archive-backup-20240301-120000.txt"));
  {
    QFile text(backup);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    for (const QByteArray& r : records) text.write(r.toHex().toUpper() + "\r\n");
    text.write(Archive::BlankRecordHex() + "\r\n");
  }
  ASSERT_TRUE(History::ImportFile(store, backup, &counts, &error)) << error.toStdString();
  EXPECT_EQ(counts.known, 150);
  EXPECT_EQ(counts.blank, 1);
  ASSERT_TRUE(History::ImportFile(store, backup, &counts, &error));
  EXPECT_TRUE(counts.alreadyImported);
  QList<History::TDownloadRow> downloads;
  ASSERT_TRUE(store.Downloads(&downloads));
  EXPECT_EQ(downloads.size(), 3);
}

TEST_P(StoreTest, AWorkbookRowGivesWayToTheRecordReadLater) {
  // A workbook of records this history has not seen.
  const QList<QByteArray> records = Series(At(2023, 12, 31, 23, 59), 20, 7, "Печь");
  History::TFilter all;
  {
    History::THistoryStore other;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(other.Open(History::FileLocation(elsewhere.filePath(QStringLiteral("h.sqlite")))));
    History::TStoreCounts counts;
    ASSERT_TRUE(other.StoreDownload({}, records, &counts));
    ASSERT_TRUE(other.ExportWorkbook(all, folder.filePath(QStringLiteral("old.xlsx"))));
  }
  History::TStoreCounts counts;
  QString error;
  ASSERT_TRUE(History::ImportFile(store, folder.filePath(QStringLiteral("old.xlsx")), &counts, &error))
      << error.toStdString();
  EXPECT_EQ(counts.added, 20);
  QList<History::THistoryRow> rows;
  ASSERT_TRUE(store.Rows(all, 0, 100, &rows));
  ASSERT_EQ(rows.size(), 20);
  EXPECT_TRUE(rows[0].rebuilt);
  // The rebuilt record shows what the record shows.
  Archive::TRecord read;
  Archive::Decode(records[3].toHex(), &read);
  EXPECT_EQ(Archive::Cells(4, rows[3].record), Archive::Cells(4, read));

  // The records read from the instrument take the rebuilt ones' places
  // (a rebuilt one may be the very bytes, its values exact to four
  // decimals: then it is known, and no longer taken as rebuilt).
  counts = Store(records);
  EXPECT_EQ(counts.added + counts.known, 20);
  ASSERT_TRUE(store.Rows(all, 0, 100, &rows));
  EXPECT_EQ(Raw(rows), records);
  for (const auto& row : rows) EXPECT_FALSE(row.rebuilt);
}

TEST_P(StoreTest, AFileThatIsNoArchiveAddsNothing) {
  struct Case {
    const char* name;
    QByteArray content;
    const char* reason;
  };
  const QByteArray good = Record(At(2024, 1, 1), "x", 1, 2).toHex();
  const Case cases[] = {
      {"a line of 63 digits", good + "\n" + good.left(63) + "\n", "строка 2"},
      {"a word", good + "\nhello\n", "строка 2"},
      {"empty", "\n\n", "нет записей"},
      {"a zip that is no workbook", QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'), "не прочитан"},
  };
  for (const Case& c : cases) {
    const QString path = folder.filePath(QStringLiteral("bad.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    file.close();
    History::TStoreCounts counts;
    QString error;
    EXPECT_FALSE(History::ImportFile(store, path, &counts, &error)) << c.name;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << c.name << ": " << error.toStdString();
  }
  QList<History::TDownloadRow> downloads;
  ASSERT_TRUE(store.Downloads(&downloads));
  EXPECT_TRUE(downloads.isEmpty());
}

TEST_P(StoreTest, EverySelectionAgreesWithItsRowsAfterAWorkbookGivesWayToTheRecordsRead) {
  // Six hours of an oven, the first 1024 records (a full archive) first
  // from a workbook (no instrument), then all read from instrument 317;
  // beside it a chamber of instrument 318 at the same seconds, and a record
  // without a valid time. Enough records that pages deep in a selection are
  // found through the hours.
  const QList<QByteArray> oven = Series(At(2024, 1, 1, 0, 0, 15), 2160, 10, "Печь");
  {
    History::THistoryStore other;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(other.Open(History::FileLocation(elsewhere.filePath(QStringLiteral("h.sqlite")))));
    History::TStoreCounts counts;
    ASSERT_TRUE(other.StoreDownload({}, oven.mid(0, 1024), &counts));
    ASSERT_TRUE(other.ExportWorkbook({}, folder.filePath(QStringLiteral("oven.xlsx"))));
  }
  History::TStoreCounts counts;
  QString error;
  ASSERT_TRUE(History::ImportFile(store, folder.filePath(QStringLiteral("oven.xlsx")), &counts, &error))
      << error.toStdString();
  ASSERT_EQ(counts.added, 1024);
  QList<QByteArray> chamber = Series(At(2024, 1, 1, 0, 0, 15), 2160, 10, "Камера", 5);
  QByteArray timeless = Record(At(2024, 1, 1), "Камера", 1, 2);
  timeless[15] = 13;
  const uint16_t crc = History::RecordCrc(timeless);
  timeless[30] = static_cast<char>(crc & 0xFF);
  timeless[31] = static_cast<char>(crc >> 8);
  chamber << timeless;
  Store(chamber, 318);
  counts = Store(oven, 317);
  ASSERT_EQ(counts.added + counts.known, 2160);

  struct Case {
    const char* name;
    History::TFilter filter;
    qint64 records;
  };
  const QDateTime start = At(2024, 1, 1), end = At(2024, 1, 1, 6, 0, 15);
  const Case cases[] = {
      {"everything", {}, 4321},
      {"instrument 317", {{}, {}, {}, 317, 0}, 2160},
      {"instrument 318", {{}, {}, {}, 318, 0}, 2161},
      {"the oven", {{}, {}, QStringLiteral("Печь"), 0, 0}, 2160},
      {"the oven of 318", {{}, {}, QStringLiteral("Печь"), 318, 0}, 0},
      {"the period", {start, end, {}, 0, 0}, 4320},
      {"parts of hours at both ends", {At(2024, 1, 1, 0, 40), At(2024, 1, 1, 4, 20, 15), {}, 0, 0}, 2 * 1321},
      {"the period of 317", {start, end, {}, 317, 0}, 2160},
      {"the period's parts, the chamber of 318",
       {At(2024, 1, 1, 0, 40), At(2024, 1, 1, 4, 20, 15), QStringLiteral("Камера"), 318, 0}, 1321},
      {"from only, the oven", {At(2024, 1, 1, 3), {}, QStringLiteral("Печь"), 0, 0}, 1081},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const History::TFilter& f = c.filter;
    qint64 count = -1;
    ASSERT_TRUE(store.Count(f, &count)) << store.ErrorText().toStdString();
    EXPECT_EQ(count, c.records);
    QList<History::THistoryRow> all;
    ASSERT_TRUE(store.Rows(f, 0, 10000, &all));
    ASSERT_EQ(all.size(), c.records);

    // Pages by place, and each page after the one before by its last row,
    // make the same rows in the same order.
    QList<QByteArray> byPlace, byKey;
    QList<History::THistoryRow> page;
    for (qint64 offset = 0; offset < count + 50; offset += 97) {
      ASSERT_TRUE(store.Rows(f, offset, 97, &page));
      byPlace << Raw(page);
    }
    EXPECT_EQ(byPlace, Raw(all));
    ASSERT_TRUE(store.Rows(f, 0, 97, &page));
    byKey << Raw(page);
    while (!page.isEmpty()) {
      const History::THistoryRow last = page.last();
      ASSERT_TRUE(store.RowsAfter(f, last, 97, &page));
      byKey << Raw(page);
    }
    EXPECT_EQ(byKey, Raw(all));

    // The envelope's columns hold the records of the period (the hours'
    // table answers for columns of six hours), the statistics their values.
    History::TFilter dated = f;
    if (!dated.from.isValid()) dated.from = At(2023, 12, 31);
    if (!dated.to.isValid()) dated.to = At(2024, 1, 3);
    std::array<std::vector<double>, 2> values;
    qint64 timed = 0;
    for (const auto& row : all) {
      if (!Archive::Timestamp(row.record).isValid()) continue;
      ++timed;
      for (int ch = 0; ch < 2; ++ch)
        if (Archive::ReadingOf(row.record.channels[ch]) == Archive::TReading::Value)
          values[ch].push_back(row.record.channels[ch].value);
    }
    for (const int buckets : {8, 400}) {
      QList<History::TEnvelopeBucket> envelope;
      ASSERT_TRUE(store.Envelope(dated, buckets, &envelope)) << store.ErrorText().toStdString();
      qint64 inColumns = 0;
      std::array<double, 2> least{1e9, 1e9}, most{-1e9, -1e9};
      for (const auto& b : envelope) {
        inColumns += b.records;
        for (int ch = 0; ch < 2; ++ch)
          if (b.has[ch]) least[ch] = std::min(least[ch], b.least[ch]), most[ch] = std::max(most[ch], b.most[ch]);
      }
      EXPECT_EQ(inColumns, timed) << buckets << " columns";
      for (int ch = 0; ch < 2 && timed > 0; ++ch) {
        EXPECT_EQ(least[ch], *std::min_element(values[ch].begin(), values[ch].end())) << buckets << " columns";
        EXPECT_EQ(most[ch], *std::max_element(values[ch].begin(), values[ch].end())) << buckets << " columns";
      }
    }
    std::array<History::TChannelStatistics, 2> stats;
    ASSERT_TRUE(store.Statistics(dated, 30, &stats)) << store.ErrorText().toStdString();
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(stats[ch].count, static_cast<qint64>(values[ch].size())) << "channel " << ch + 1;
      if (values[ch].empty()) continue;
      EXPECT_EQ(stats[ch].least, *std::min_element(values[ch].begin(), values[ch].end()));
      EXPECT_EQ(stats[ch].most, *std::max_element(values[ch].begin(), values[ch].end()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param) { return param.param; });
