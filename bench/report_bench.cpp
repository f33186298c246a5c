// SPDX-License-Identifier: GPL-3.0-or-later
// report_bench: the period report of a year of one-minute archive records
// of one object (525,600 values a channel): a fridge at 5 °C with a daily
// swing, its door left open for 20 minutes every 3 days and an hour without
// records every 10 days, limits 2 … 8 °C. The history is seeded in a
// temporary folder, then the report is gathered and written as PDF/A.
//
// Printed: the time of a report (median and maximum of 3; target 2 s),
// the peak memory of the process after seeding and after the reports
// (ru_maxrss), and the file's size (target 1 MB).
//
// Usage: report_bench [RECORDS] [SAMPLE.pdf]  (the last report is kept there when given)
#include <sys/resource.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench_timing.h"
#include "history/history_store.h"
#include "history/limit_store.h"
#include "history/record_bytes.h"
#include "instrument/archive_record.h"
#include "report/report_gather.h"
#include "report/report_pdf.h"

namespace {

const QDateTime kYear = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

QByteArray Record(qint64 minute) {
  double value = 5 + 1.5 * std::sin(double(minute) * 2 * M_PI / 1440);
  if (minute % 4320 < 20) value += 4 + double(minute % 7) * 0.1;
  Archive::TRecord r;
  r.channels[0] = {1, 5, 0x02, float(value)};
  r.channels[1] = {0, 0, 0x80, 0};
  const QDateTime t = kYear.addSecs(minute * 60);
  r.day = t.date().day(), r.month = t.date().month(), r.year = t.date().year() - 2000;
  r.hour = t.time().hour(), r.minute = t.time().minute(), r.second = 0;
  r.objectName = "FRIDGE-1";
  QByteArray bytes = Archive::Encode(r);
  const uint16_t crc = History::RecordCrc(bytes);
  bytes[30] = static_cast<char>(crc & 0xFF);
  bytes[31] = static_cast<char>(crc >> 8);
  return bytes;
}

double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

[[noreturn]] void Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int qtArgc = 3;
  char name[] = "report_bench", option[] = "-platform", platform[] = "offscreen";
  char* qtArgv[] = {name, option, platform, nullptr};
  QGuiApplication application(qtArgc, qtArgv);
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 525600;
  const QString sample = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

  QTemporaryDir folder;
  const History::TLocation location = History::FileLocation(folder.filePath(QStringLiteral("history.sqlite")));
  {
    History::THistoryStore store;
    if (!store.Open(location)) Fail(store.ErrorText());
    const double seeded = bench::Time([&] {
      // Downloads of 64 Ki records, so that seeding holds little at a time.
      for (qint64 first = 0; first < total; first += 65536) {
        QList<QByteArray> records;
        for (qint64 m = first; m < std::min(total, first + 65536); ++m)
          if (m % 14400 >= 60) records << Record(m);
        History::TDownload download;
        download.taken = QDateTime::currentDateTimeUtc();
        download.port = QStringLiteral("COM3");
        download.instrument = 317;
        download.source = History::TSource::Tool;
        History::TStoreCounts counts;
        if (!store.StoreDownload(download, records, &counts)) Fail(store.ErrorText());
      }
    });
    std::printf("seeded %lld one-minute records in %.1f s\n", total, seeded / 1000);
    History::TLimitStore limits;
    if (!limits.Open(location)) Fail(limits.ErrorText());
    History::TNamedLimitSet set{QStringLiteral("Холодильник"), {}, {}};
    set.set.unit = QStringLiteral("°C");
    set.set.low = 2, set.set.high = 8, set.set.hysteresis = 0.5;
    set.set.delayMs = 10 * 60000, set.set.noDataMs = 30 * 60000;
    if (!limits.SaveSet(set, QStringLiteral("bench")) ||
        !limits.Assign(History::TLimitTarget::Object(QStringLiteral("FRIDGE-1")), set.name, QStringLiteral("bench")))
      Fail(limits.ErrorText());
  }
  const double seededPeak = PeakMb();

  Report::TReportRequest request;
  request.subject = Report::TSubject::Object;
  request.object = QStringLiteral("FRIDGE-1");
  request.from = kYear;
  request.to = kYear.addSecs(total * 60);
  request.laboratory = QStringLiteral("Лаборатория контроля качества");
  request.operatorName = QStringLiteral("Петров П. П.");
  request.program = QStringLiteral("report_bench");
  const QString path = sample.isEmpty() ? folder.filePath(QStringLiteral("report.pdf")) : sample;
  std::vector<double> times;
  Report::TReportData data;
  for (int run = 0; run < 3; ++run) {
    times.push_back(bench::Time([&] {
      QString error;
      if (!Report::GatherReport(location, request, &data, &error) || !Report::WriteReportPdf(data, path, &error))
        Fail(error);
    }));
  }
  std::printf("%lld values, %lld excursions, %lld gaps\n", qint64(data.channels.value(0).statistics.count),
              qint64(data.channels.value(0).assessment.excursions.size()),
              qint64(data.channels.value(0).assessment.gaps.size()));
  bench::Print("a year's report, gathered and written as PDF", times, "(target <= 2000 ms)");
  std::printf("%-58s %8.1f MB after seeding, %8.1f MB after the reports\n", "peak memory (ru_maxrss)", seededPeak,
              PeakMb());
  std::printf("%-58s %8.1f KB  (target <= 1024 KB)\n", "the PDF file", double(QFileInfo(path).size()) / 1024.0);
  return 0;
}
