// SPDX-License-Identifier: GPL-3.0-or-later
// history_bench: the history of archive records at the sizes a laboratory
// reaches, on the local SQLite file (or on the PostgreSQL server that
// VKS_BENCH_PG names as a libpq connection string).
//
// Printed, as median and maximum over the runs:
//   - storing a download of 1024 new records (target: 20 ms);
//   - with RECORDS (default 1,000,000) records over a year: the year's
//     count with its chart envelope of 1600 pixel columns (target: 100 ms),
//     the first screen of the table, its count and 50 rows (target: 50 ms),
//     a screen deep in the table, by its place and as the page after a row
//     (target: 20 ms), the statistics of both channels (target: 200 ms);
//   - the local file's check for damage: what opening it for writing costs
//     after another program changed it (PRAGMA quick_check), and the whole
//     check of vks4250 history check;
//   - the same backup file and workbook imported twice: the second adds
//     nothing.
//
// Usage: history_bench [RECORDS]
#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench_timing.h"
#include "history/history_import.h"
#include "history/history_store.h"
#include "history/record_bytes.h"
#include "instrument/archive_record.h"

namespace {

using namespace bench;

const QDateTime kYear = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

// Record k of the history: one every `step` seconds from the year's start,
// a few objects, values that drift, now and then a channel off.
QByteArray Record(qint64 k, qint64 step) {
  Archive::TRecord r;
  r.channels[0] = {1, 6, 0x02, 20.0f + static_cast<float>(k % 1000) / 100};
  r.channels[1] = {2, 7, k % 50 == 0 ? 0x82 : 0x02, 300.0f - static_cast<float>(k % 777) / 10};
  const QDateTime t = kYear.addSecs(k * step);
  r.day = t.date().day(), r.month = t.date().month(), r.year = t.date().year() - 2000;
  r.hour = t.time().hour(), r.minute = t.time().minute(), r.second = t.time().second();
  r.objectName = QByteArray("\xCF\xE5\xF7\xFC ") + QByteArray::number(1 + k % 4);
  QByteArray bytes = Archive::Encode(r);
  const uint16_t crc = History::RecordCrc(bytes);
  bytes[30] = static_cast<char>(crc & 0xFF);
  bytes[31] = static_cast<char>(crc >> 8);
  return bytes;
}

QList<QByteArray> Download(qint64 first, qint64 step) {
  QList<QByteArray> records;
  for (qint64 k = first; k < first + 1024; ++k) records << Record(k, step);
  return records;
}

bool Check(bool ok, const History::THistoryStore& store) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", qPrintable(store.ErrorText()));
    std::exit(1);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const qint64 step = std::max<qint64>(1, 365LL * 86400 / std::max<qint64>(total, 1));
  QTemporaryDir folder;
  History::THistoryStore store;
  const char* server = std::getenv("VKS_BENCH_PG");
  const History::TLocation location = server != nullptr && *server != '\0'
                                          ? History::ServerLocation(QString::fromUtf8(server))
                                          : History::FileLocation(folder.filePath(QStringLiteral("history.sqlite")));
  Check(store.Open(location), store);
  std::printf("history_bench: %s, %lld records, one every %lld s\n",
              location.kind == History::TLocation::TKind::Server ? "PostgreSQL" : "SQLite file",
              static_cast<long long>(total), static_cast<long long>(step));

  // The history filled download by download; the first twenty timed.
  std::vector<double> stores;
  qint64 stored = 0;
  const auto fillStart = Clock::now();
  for (qint64 first = 0; first < total; first += 1024) {
    const QList<QByteArray> records = Download(first, step);
    History::TStoreCounts counts;
    const double ms = Time([&] { Check(store.StoreDownload({}, records, &counts), store); });
    if (stores.size() < 20) stores.push_back(ms);
    stored += counts.added;
  }
  Print("store a download of 1024 new records", stores, "(target 20 ms)");
  std::printf("%-58s %8.1f s for %lld records\n", "filling the history", 
              std::chrono::duration<double>(Clock::now() - fillStart).count(), static_cast<long long>(stored));

  const History::TFilter year{kYear, kYear.addYears(1), {}, 0, 0};
  std::vector<double> charts, screens, deep, after, stats;
  for (int run = 0; run < 7; ++run) {
    charts.push_back(Time([&] {
      qint64 count = 0;
      QList<History::TEnvelopeBucket> envelope;
      Check(store.Count(year, &count), store);
      Check(store.Envelope(year, 1600, &envelope), store);
    }));
    screens.push_back(Time([&] {
      qint64 count = 0;
      QList<History::THistoryRow> rows;
      Check(store.Count(year, &count), store);
      Check(store.Rows(year, 0, 50, &rows), store);
    }));
    QList<History::THistoryRow> page;
    deep.push_back(Time([&] { Check(store.Rows(year, total * 9 / 10, 50, &page), store); }));
    if (page.isEmpty()) Check(false, store);
    after.push_back(Time([&] {
      QList<History::THistoryRow> rows;
      Check(store.RowsAfter(year, page.last(), 50, &rows), store);
    }));
    stats.push_back(Time([&] {
      std::array<History::TChannelStatistics, 2> channels;
      Check(store.Statistics(year, static_cast<int>(step), &channels), store);
    }));
  }
  Print("a year: count and chart envelope of 1600 columns", charts, "(target 100 ms)");
  Print("a year: first screen of the table (count, 50 rows)", screens, "(target 50 ms)");
  Print("a year: 50 rows at 90 % of the table", deep, "(target 20 ms)");
  Print("a year: the next 50 rows after a row there", after, "(target 20 ms)");
  Print("a year: statistics of both channels with gaps", stats, "(target 200 ms)");

  // The check for damage. Another program's change (here only the file's
  // time) makes the next opening for writing check the file again.
  if (location.kind == History::TLocation::TKind::File) {
    store.Close();
    std::vector<double> opens;
    for (int run = 0; run < 3; ++run) {
      ::utimensat(AT_FDCWD, QFile::encodeName(location.file).constData(), nullptr, 0);
      opens.push_back(Time([&] { Check(store.Open(location), store); }));
      store.Close();
    }
    Print("open for writing after a change: quick_check", opens);
    Check(store.Open(location, History::TAccess::Read), store);
    QStringList problems;
    const double whole = Time([&] { Check(store.Check(&problems), store); });
    Print("vks4250 history check (integrity_check, hours)", {whole});
    if (!problems.isEmpty()) {
      std::fprintf(stderr, "%s\n", qPrintable(problems.join(QLatin1Char('\n'))));
      return 1;
    }
    Check(store.Open(location), store);
  }

  // The same files imported twice.
  const QList<QByteArray> records = Download(0, step);
  const QString backup = folder.filePath(QStringLiteral("archive-backup-20250101-000000.txt"));
  {
    QFile file(backup);
    file.open(QIODevice::WriteOnly);
    for (const QByteArray& r : records) file.write(r.toHex().toUpper() + "\r\n");
  }
  const QString book = folder.filePath(QStringLiteral("archive.xlsx"));
  Check(store.ExportWorkbook({kYear, kYear.addSecs(1024 * step), {}, 0, 0}, book), store);
  for (const QString& file : {backup, book}) {
    for (int pass = 1; pass <= 2; ++pass) {
      History::TStoreCounts counts;
      QString error;
      const double ms = Time([&] {
        if (!History::ImportFile(store, file, &counts, &error)) {
          std::fprintf(stderr, "%s\n", qPrintable(error));
          std::exit(1);
        }
      });
      std::printf("import %-9s pass %d: %7.2f ms  new %d, known %d%s\n",
                  file.endsWith(QLatin1String(".xlsx")) ? "workbook" : "backup", pass, ms, counts.added, counts.known,
                  counts.alreadyImported ? ", already imported: nothing added" : "");
    }
  }
  return 0;
}
