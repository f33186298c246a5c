// SPDX-License-Identifier: GPL-3.0-or-later
// measurement_bench: the cost of one sample on the measurement page as the
// run grows, and the repaint of a chart that holds all of them.
//
// 100,000 rows of both channels go through TMeasurementPage::AddSample, the
// step the measuring worker hands to the user-interface thread for every
// answer (table row, chart point, five statistics). The first and the last
// 1,000 rows go through a worker and the hand-over, as in a run, with a
// pause after each row in which the window repaints; the rows between
// are fed on the user-interface thread directly, the event loop running
// every 1,000 rows. Printed: time per
// sample (median, 99th percentile) at the start and at the end, the peak
// memory, the time to repaint a chart of all the points, and what one cycle
// costs the user-interface thread with the page shown; then, plainly, the
// three figures a week-long run must keep to: the cost of a sample through
// the hand-over at the end against the start (at most 1.5 times), one cycle
// shown (at most 10 ms), the peak memory (at most 1 GB). Offscreen.
//
// With --limits every row is also judged by the limits of a history (a set
// on both channels that the swing crosses, so excursions start and end and
// their alarms are stored), on the worker as a run does: printed besides,
// that judging's own time per row, to be set against a run without it.
//
// Usage: measurement_bench [ROWS] [--limits]   (100,000 rows when not
// given; at least 3,000)
#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "history/limit_store.h"
#include "instrument/excursions.h"
#include "measure/measurement_page.h"
#include "platform/chart_view.h"
#include "platform/worker.h"
#include "shell/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
// The pause between the cycles fed through the hand-over: longer than one
// cycle shown on the page (at most 10 ms), so the window's repaint is not
// inside the next hand-over, and far shorter than a cycle of a real run
// (64 ms a row at 9600 baud).
constexpr int kCyclePauseMs = 12;

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A reading of the kind the instrument gives: a slow swing and some noise,
// in ten-thousandths.
qint64 Reading(int channel, int row) {
  const double swing = std::sin(row / 150.0 + channel);
  const double noise = std::sin(row * 12.9898 + channel * 78.233) * 0.03;
  return std::llround((22.4 + channel * 0.7 + 0.6 * swing + noise) * 10000.0);
}

struct TTimes {
  std::vector<double> step;    // the user-interface step alone
  std::vector<double> handed;  // the worker's whole wait for it
  std::vector<double> judged;  // the row's judging by the limits (--limits)
};

// The limits judging the rows (--limits), or none.
History::TLiveLimits* gLimits = nullptr;
qint64 gStartMs = 0;

// A row judged as the measuring worker judges it, a second a row.
void Judge(int row, TTimes* times) {
  if (!gLimits) return;
  const std::array<std::optional<double>, 2> values{double(Reading(1, row)) / 10000.0, double(Reading(2, row)) / 10000.0};
  const auto start = Clock::now();
  gLimits->Row(gStartMs + qint64(row) * 1000, values);
  times->judged.push_back(Microseconds(Clock::now() - start));
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

void Feed(TMeasurementPage* page, int row, std::vector<double>& step) {
  for (int channel = 1; channel <= 2; ++channel) {
    const auto start = Clock::now();
    page->AddSample(channel, row, channel == 1, Reading(channel, row));
    step.push_back(Microseconds(Clock::now() - start));
  }
}

// Rows fed from a worker through the hand-over, as the measuring worker does.
class TFeedingWorker : public TWorker {
 public:
  TFeedingWorker(TMeasurementPage* page, int from, int to, TTimes* times)
      : page_(page), from_(from), to_(to), times_(times) {}

 protected:
  void Execute() override {
    for (int row = from_; row <= to_; ++row) {
      for (int channel = 1; channel <= 2; ++channel) {
        const auto start = Clock::now();
        Synchronize([&] {
          const auto inner = Clock::now();
          page_->AddSample(channel, row, channel == 1, Reading(channel, row));
          times_->step.push_back(Microseconds(Clock::now() - inner));
        });
        times_->handed.push_back(Microseconds(Clock::now() - start));
      }
      Judge(row, times_);
      // A run pauses between cycles, and the window repaints meanwhile; the
      // pause keeps the repaint out of the next hand-over, as there.
      std::this_thread::sleep_for(std::chrono::milliseconds(kCyclePauseMs));
    }
  }

 private:
  TMeasurementPage* page_;
  int from_, to_;
  TTimes* times_;
};

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void Print(const char* what, const TTimes& t) {
  std::printf("%-6s step %7.1f us median %7.1f us p99 | through the hand-over %7.1f us median %7.1f us p99\n", what,
              Percentile(t.step, 0.5), Percentile(t.step, 0.99), Percentile(t.handed, 0.5),
              Percentile(t.handed, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList arguments = app.arguments().mid(1);
  const bool judging = arguments.removeAll(QStringLiteral("--limits")) > 0;
  const int rows = !arguments.isEmpty() ? std::max(3000, arguments.first().toInt()) : 100000;
  constexpr int kEdge = 1000;

  TMainWindow window;
  window.resize(1280, 900);
  window.show();
  // The page in front once the window has restored the one it last showed.
  QApplication::processEvents();
  window.Pages->setCurrentWidget(window.Measurement);
  QApplication::processEvents();
  TMeasurementPage* page = window.Measurement;
  // --limits: a history of its own with a set on both channels of
  // instrument 1 inside the readings' swing (22.4 + 0.7 c ± 0.6).
  QTemporaryDir historyDir;
  if (judging) {
    const History::TLocation location = History::FileLocation(historyDir.filePath("history.sqlite"));
    History::TLimitStore store;
    History::TNamedLimitSet set{QStringLiteral("bench"), {}, {}};
    set.set.low = 22.3;
    set.set.high = 23.9;
    set.set.hysteresis = 0.05;
    set.set.unit = QStringLiteral("°C");
    if (!store.Open(location) || !store.SaveSet(set, QString()) ||
        !store.Assign(History::TLimitTarget::Channel(1, 1), set.name, QString()) ||
        !store.Assign(History::TLimitTarget::Channel(1, 2), set.name, QString())) {
      std::fprintf(stderr, "history: %s\n", qPrintable(store.ErrorText()));
      return 1;
    }
    store.Close();
    gLimits = &page->LiveLimits(location, QStringLiteral("COM1"));
    gLimits->Load(1, {QStringLiteral("°C"), QStringLiteral("°C")});
    // The lines on the charts and the marks in the table, as in a run.
    page->ShowJudgedLimits();
    gStartMs = QDateTime::currentMSecsSinceEpoch();
  }
  page->BeginRun();
  const long before = PeakMegabytes();

  TTimes first, middle, last;
  TWorker::Start<TFeedingWorker>(page, 1, kEdge, &first);
  TWorker::WaitForWorkers();
  for (int row = kEdge + 1; row <= rows - kEdge; ++row) {
    Feed(page, row, middle.step);
    Judge(row, &middle);
    // The event loop runs between cycles: queued repaints happen.
    if (row % 1000 == 0) QApplication::processEvents();
  }
  TWorker::Start<TFeedingWorker>(page, rows - kEdge + 1, rows, &last);
  TWorker::WaitForWorkers();
  QApplication::processEvents();

  std::printf("measurement page, %d rows of two channels (%d samples)\n", rows, 2 * rows);
  std::printf("time per sample (table row, chart point, five statistics):\n");
  Print("start", first);
  Print("end", last);
  const long peak = PeakMegabytes();
  std::printf("peak memory %ld MB (%ld MB before the samples)\n", peak, before);

  // The repaint of one chart holding every point, as the screen sees it.
  auto* chart = page->findChild<TChartView*>("MeasurementGraph1");
  std::vector<double> repaint;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    chart->RepaintNow();
    repaint.push_back(Microseconds(Clock::now() - start) / 1000.0);
  }
  std::printf("repaint of a chart of %d points (%dx%d): %.2f ms median, %.2f ms max\n", chart->PointCount(),
              chart->width(), chart->height(), Percentile(repaint, 0.5), Percentile(repaint, 1.0));

  // The same points on a chart the size it has in a 1280 x 900 window.
  TChartView large;
  large.resize(870, 420);
  large.show();
  for (int i = 0; i < chart->PointCount(); ++i) large.AddPoint(chart->Point(i).x(), chart->Point(i).y());
  QApplication::processEvents();
  repaint.clear();
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    large.RepaintNow();
    repaint.push_back(Microseconds(Clock::now() - start) / 1000.0);
  }
  std::printf("repaint of a chart of %d points (%dx%d): %.2f ms median, %.2f ms max\n", large.PointCount(),
              large.width(), large.height(), Percentile(repaint, 0.5), Percentile(repaint, 1.0));
  large.hide();

  // What a cycle costs the user-interface thread at this size: its two
  // samples, then the pass of the event loop that shows them (current row
  // and scrolling, both charts and the table repainted).
  std::vector<double> cycle;
  for (int row = rows + 1; row <= rows + 30; ++row) {
    const auto start = Clock::now();
    std::vector<double> ignored;
    Feed(page, row, ignored);
    QApplication::processEvents();
    page->repaint();
    cycle.push_back(Microseconds(Clock::now() - start) / 1000.0);
  }
  std::printf("one cycle shown on the page (%dx%d): %.2f ms median, %.2f ms max\n", page->width(), page->height(),
              Percentile(cycle, 0.5), Percentile(cycle, 1.0));

  // The three figures against their targets (the peak memory is the page's,
  // before the benchmark's own copy of the points above).
  const double startCost = Percentile(first.handed, 0.5);
  const double endCost = Percentile(last.handed, 0.5);
  std::printf("\n%d rows:\n", rows);
  std::printf("per-sample cost through the hand-over: %.1f us at the start, %.1f us at the end, %.2f x (target <= 1.5 x)\n",
              startCost, endCost, startCost > 0 ? endCost / startCost : 0.0);
  std::printf("one cycle shown on the page: %.2f ms median (target <= 10 ms)\n", Percentile(cycle, 0.5));
  std::printf("peak memory: %ld MB (target <= 1024 MB)\n", peak);
  if (gLimits) {
    std::vector<double> judged = first.judged;
    judged.insert(judged.end(), middle.judged.begin(), middle.judged.end());
    judged.insert(judged.end(), last.judged.begin(), last.judged.end());
    gLimits->WaitIdle(60000);
    History::TLimitStore store;
    QList<History::TAlarmRecord> alarms;
    store.Open(History::FileLocation(historyDir.filePath("history.sqlite")), History::TAccess::Read);
    store.Alarms(false, {}, {}, &alarms);
    std::printf("live limits: %.2f us per row median, %.2f us p99, %.2f us max (%zu rows, %lld alarms stored; "
                "target <= 5 us a sample)\n",
                Percentile(judged, 0.5), Percentile(judged, 0.99), Percentile(judged, 1.0), judged.size(),
                static_cast<long long>(alarms.size()));
  }
  return 0;
}
