// SPDX-License-Identifier: GPL-3.0-or-later
// The archive page's figures, offscreen, against the virtual instrument:
//  - a whole reading through TArchiveReceiving with the line paced at 9600
//    baud, against the time its bytes need on the wire, and the same
//    exchanges through the line protocol alone, for comparison;
//  - the user-interface side of a reading: 1024 records decoded and put
//    into the table (row added, cells, current row, gauge);
//  - both charts built from 1024 selected rows.
// Usage: archive_bench [--quick]   (--quick: no paced readings)
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <string>
#include <vector>

#include "archive/archive_page.h"
#include "bench_station.h"
#include "exchange/shell_state.h"
#include "instrument/archive_record.h"
#include "instrument/protocol.h"
#include "linkwire.h"
#include "platform/chart_view.h"
#include "platform/scripted_dialogs.h"
#include "platform/string_grid_model.h"
#include "platform/worker.h"
#include "shell/main_window.h"
#include "virtual_instrument.h"

namespace {

constexpr unsigned kBaud = 9600;

// The bytes of one request and its answer on the wire.
std::size_t WireBytes(uint8_t command, const QByteArray& data, const QByteArray& answer) {
  std::vector<char> parcel(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = parcel.data();
  EX_CreateRequestParcel(0, 1, command, data.constData(), &p);
  const std::size_t request = std::strlen(parcel.data());
  const QByteArray body = "!1;" + answer + ";";
  char* crc = parcel.data();
  EX_ASCIICRCWord(body.constData(), &crc);
  return request + static_cast<std::size_t>(body.size()) + std::strlen(parcel.data()) + 1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;

  TBenchStation station;
  if (!station.Start()) return 1;
  vks4250::VirtualInstrument& sim = station.sim;
  TMainWindow& window = *station.window;
  TArchivePage* page = window.Archive;
  window.Pages->setCurrentWidget(page);
  QApplication::processEvents();

  // The wire time of a whole reading: the length write and 1024 records.
  std::size_t bytes = WireBytes(11, "264;0;1;32", "$0");
  for (int n = 1; n <= Param::kArchiveRecords; ++n) {
    const std::vector<uint8_t> r = sim.ArchiveRecord(n);
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.size())).toHex().toUpper();
    bytes += WireBytes(10, Param::ArchiveRecord(n).ReadData(), hex);
  }
  const double wire = static_cast<double>(bytes) * 10.0 / kBaud;

  if (!quick) {
    sim.SetPacing(kBaud);
    // The line protocol alone, the same exchanges on the same line.
    LW_HANDLE h = Shell().ComHandle;
    QElapsedTimer timer;
    timer.start();
    Line::Open(h, "COM1");
    QByteArray answer;
    Line::Exchange(h, 11, "264;0;1;32", answer);
    for (int n = 1; n <= Param::kArchiveRecords; ++n) Line::Exchange(h, 10, Param::ArchiveRecord(n).ReadData(), answer);
    EX_CloseCOM(h);
    const double alone = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    page->findChild<QPushButton*>("ReadArchive")->click();
    TWorker::WaitForWorkers();
    const double read = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    sim.SetPacing(0);
    std::printf("whole archive at %u baud: %zu bytes on the wire = %.2f s\n", kBaud, bytes, wire);
    std::printf("  line protocol alone:        %.2f s = %.4f x the wire time\n", alone, alone / wire);
    std::printf("  the page's reading worker:  %.2f s = %.4f x the wire time (%d rows)\n", read, read / wire,
                page->TableRowCount() - 1);
  } else {
    std::printf("whole archive at %u baud: %zu bytes on the wire = %.2f s (paced readings skipped)\n", kBaud, bytes,
                wire);
  }

  // The user-interface side of a reading, as the worker hands it over.
  std::vector<QByteArray> answers;
  for (int n = 1; n <= Param::kArchiveRecords; ++n) {
    const std::vector<uint8_t> r = sim.ArchiveRecord(n);
    answers.push_back(QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.size())).toHex().toUpper());
  }
  std::vector<double> fills;
  for (int run = 0; run < 7; ++run) {
    page->EmptyTable();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int n = 1; n <= Param::kArchiveRecords; ++n) {
      Archive::TRecord record;
      Archive::Decode(answers[static_cast<std::size_t>(n - 1)], &record);
      const QStringList cells = Archive::Cells(n, record);
      if (n == 2) page->SetTableRowCount(page->TableRowCount() - 1);
      page->SetTableRowCount(page->TableRowCount() + 1);
      page->FillRow(n, cells);
    }
    QApplication::processEvents();  // the current row and the repaints the steps queued
    fills.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("decoding and filling 1024 rows (with the repaint): %.1f ms median, %.1f ms max\n", Median(fills),
              *std::max_element(fills.begin(), fills.end()));

  // Both charts from 1024 rows of one object measured with the same sensors.
  auto* table = page->findChild<TStringGridModel*>("ArchiveModel");
  auto* ch1 = page->findChild<TChartView*>("ArchiveCh1Graph");
  auto* ch2 = page->findChild<TChartView*>("ArchiveCh2Graph");
  for (int n = 1; n <= Param::kArchiveRecords; ++n) {
    Archive::TRecord record;
    Archive::Decode(answers[static_cast<std::size_t>(n % 200)], &record);
    record.channels[1].state = 0x03;
    table->SetRow(n, Archive::Cells(n, record));
    table->SetCell(2, n, QStringLiteral("ОБ_ПЛЗ_0"));
  }
  page->findChild<QTableView*>("ArchiveTable")->selectionModel()->select(
      QItemSelection(table->index(0, 0), table->index(Param::kArchiveRecords - 1, Archive::kColumns - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  std::vector<double> charts;
  for (int run = 0; run < 7; ++run) {
    QElapsedTimer timer;
    timer.start();
    page->findChild<QPushButton*>("MakeGraph")->click();
    TWorker::WaitForWorkers();
    ch1->RepaintNow();
    ch2->RepaintNow();
    charts.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("both charts from 1024 selected rows (%d and %d points, drawn): %.1f ms median, %.1f ms max\n",
              ch1->PointCount(), ch2->PointCount(), Median(charts),
              *std::max_element(charts.begin(), charts.end()));
  if (!station.dialogs.Messages().isEmpty())
    std::printf("boxes shown: %s\n", qPrintable(station.dialogs.Messages().first().text));
  return 0;
}
