// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of the program against the unpaced virtual instrument, to show
// that nothing leaks: a measurement of both channels for a million cycles
// (the table and the charts grow by their rows, nothing else), then a
// thousand link checks (the port opened and closed), then a thousand
// archive readings of a few records each. It prints the memory in use, the
// open file descriptors and the threads at the start and after each stage.
// Usage: soak [cycles]   (default 1000000)
#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <stdlib.h>
#include <string>

#include "archive/archive_page.h"
#include "bench_station.h"
#include "exchange/shell_state.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "platform/chart_view.h"
#include "platform/scripted_dialogs.h"
#include "platform/string_grid_model.h"
#include "platform/worker.h"
#include "shell/main_window.h"
#include "virtual_instrument.h"

namespace {

long StatusField(const char* name) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, name, length) == 0) value = std::atol(line + length);
  std::fclose(status);
  return value;
}

int Descriptors() { return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

struct TFigures {
  long rssKb = StatusField("VmRSS:");
  int fds = Descriptors();
  long threads = StatusField("Threads:");
};

void Print(const char* stage, const TFigures& f) {
  std::printf("%-34s RSS %8ld kB  descriptors %4d  threads %3ld\n", stage, f.rssKb, f.fds, f.threads);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long cycles = argc > 1 ? std::atol(argv[1]) : 1000000;

  TBenchStation station;
  if (!station.Start()) return 1;
  vks4250::VirtualInstrument& sim = station.sim;
  TScriptedDialogs& dialogs = station.dialogs;
  TMainWindow& window = *station.window;
  // The virtual instrument keeps a log of every request; a soak does not.
  sim.SetObserver([&sim](const vks4250::LoggedRequest&, const std::string&) { sim.ClearRequests(); });

  const TFigures start;
  Print("start", start);

  // The measurement: both channels, no pauses, until `cycles` rows. The
  // window is hidden meanwhile: a soak looks for what stays behind, and a
  // repaint of every cycle would only make it take hours.
  TMeasurementPage* page = window.Measurement;
  window.Pages->setCurrentWidget(page);
  window.hide();
  page->SetRunPauses(0, 0);
  page->SetChannelUsed(1, true);
  page->SetChannelUsed(2, true);
  const auto* table = page->findChild<TMeasurementsModel*>("MeasurementsModel");
  QElapsedTimer timer;
  timer.start();
  page->findChild<QPushButton*>("StartMeasurement")->click();
  while (table->RowCount() - 1 < cycles && TWorker::RunningCount() > 0)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  page->StopMeasurementClick();
  TWorker::WaitForWorkers();
  window.show();
  const long rows = table->RowCount() - 1;
  const TFigures measured;
  Print("after the measurement", measured);
  std::printf("  %ld cycles in %.0f s; %.0f bytes a row (table, two chart points, statistics)\n", rows,
              static_cast<double>(timer.elapsed()) / 1000.0,
              static_cast<double>(measured.rssKb - start.rssKb) * 1024.0 / static_cast<double>(std::max(rows, 1L)));
  // The rows go; what stays is what the program holds besides them.
  page->ClearMeasurementView();
  for (const char* chart : {"MeasurementGraph1", "MeasurementGraph2"}) page->findChild<TChartView*>(chart)->ClearSeries();
  QApplication::processEvents();
  Print("after clearing the table", TFigures());

  for (int i = 0; i < 1000; ++i) window.CheckLinkClick(nullptr);
  Print("after 1000 link checks", TFigures());

  TArchivePage* archive = window.Archive;
  sim.SetObserver([&sim](const vks4250::LoggedRequest& r, const std::string&) {
    sim.ClearRequests();
    if (r.command == 10 && r.data == "96;1;4")
      Shell().CurrentThread.Terminate();
  });
  for (int i = 0; i < 1000; ++i) {
    dialogs.QueueAnswer(TMsgAnswer::No);  // start afresh, not where the last one stopped
    archive->ReadArchiveClick();
    TWorker::WaitForWorkers();
    if (i % 100 == 0) dialogs.Clear();
  }
  QApplication::processEvents();
  Print("after 1000 archive readings", TFigures());
  const TFigures end;
  std::printf("descriptors %s, threads %s\n", end.fds == start.fds ? "as at the start" : "CHANGED",
              end.threads == start.threads ? "as at the start" : "CHANGED");
  return 0;
}
