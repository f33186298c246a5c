// SPDX-License-Identifier: GPL-3.0-or-later
// Excursions over a year of one-minute values of one channel (525,600):
// a fridge that warms beyond its limits now and then and loses its line
// for a while; and the live tracker's cost a value. Prints figures.
#include <cmath>
#include <cstdio>

#include "bench_timing.h"
#include "instrument/excursions.h"

int main(int argc, char** argv) {
  const int values = argc > 1 ? std::atoi(argv[1]) : 525600;
  std::vector<Limits::TSample> series;
  series.reserve(std::size_t(values));
  for (int i = 0; i < values; ++i) {
    // 5 °C with a daily swing, a door left open for 20 minutes every 3 days,
    // and an hour without values every 10 days.
    double value = 5 + 1.5 * std::sin(i * 2 * M_PI / 1440);
    if (i % 4320 < 20) value += 4 + i % 7 * 0.1;
    const bool valid = i % 14400 >= 60;
    series.push_back({qint64(i) * 60000, value, valid});
  }
  Limits::TLimitSet set;
  set.low = 2;
  set.high = 8;
  set.hysteresis = 0.5;
  set.delayMs = 10 * 60000;
  set.noDataMs = 30 * 60000;
  set.budgetMs = 15 * 60000;
  set.budgetWindowMs = 24 * 3600000LL;

  std::vector<double> times;
  Limits::TAssessment a;
  for (int run = 0; run < 7; ++run) times.push_back(bench::Time([&] { a = Limits::Assess(series, set); }));
  std::printf("%d values: %lld excursions, %lld gaps, %lld budget alarms\n", values, qint64(a.excursions.size()),
              qint64(a.gaps.size()), qint64(a.budgetAlarms.size()));
  bench::Print("excursions over the series", times, "(target <= 50 ms for a year)");
  // The live evaluation a value adds to the measurement's path.
  std::vector<double> perValue;
  for (int run = 0; run < 7; ++run) {
    Limits::TExcursionTracker tracker(set);
    const double ms = bench::Time([&] {
      for (const Limits::TSample& s : series) tracker.Add(s);
    });
    perValue.push_back(ms * 1000.0 / values);
  }
  std::printf("%-58s median %8.3f us  max %8.3f us  (target <= 5 us)\n", "live tracker, a value", bench::Median(perValue),
              bench::Most(perValue));
  return 0;
}
