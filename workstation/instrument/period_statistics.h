// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a channel over a period, as a period report shows them:
// how many values, the least and greatest with their times, the mean and
// standard deviation, the mean kinetic temperature, the time inside the
// limits and the time without data. Pure arithmetic over Limits::TSample,
// with the conventions of excursions.h (sample and hold, gaps never
// bridged); docs/reports.md has the formulas and a worked example.
//
//   Limits::TPeriodStatistics s = Limits::PeriodStatistics(samples, set, fromMs, toMs);
//   if (s.mkt) show(*s.mkt); else show(s.mktAbsent);
//
// Conventions:
//  - Count, least, greatest, mean and standard deviation take every valid
//    value alike (the standard deviation of a sample, n - 1; 0 for one
//    value). Least and greatest keep their first time.
//  - The mean kinetic temperature weighs each value by its hold: the time
//    to the next valid value, the last one's to the period's end, nothing
//    over a gap. Evenly spaced values thus weigh the same. When no value
//    holds any time (one value at the very end, or each followed by a gap)
//    all values weigh the same.
//  - Time inside the limits: (observed - outside) / observed, the holds of
//    Limits::Assess. Time without data: the period less the observed time.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "excursions.h"

namespace Limits {

// ΔH/R of the mean kinetic temperature in kelvin: 83.144 kJ/mol over the
// gas constant 8.3144 J/(mol·K).
inline constexpr double kDefaultActivationOverR = 10000.0;
inline constexpr double kZeroCelsiusK = 273.15;

struct TPeriodStatistics {
  qint64 count = 0;  // valid values
  double least = 0, most = 0;     // meaningful when count > 0
  qint64 leastMs = 0, mostMs = 0;
  double mean = 0, deviation = 0;
  std::optional<double> mkt;  // °C
  QString mktAbsent;          // why there is none, in Russian
  qint64 periodMs = 0;        // the period (or first to last value when unbounded)
  qint64 observedMs = 0;      // the holds of all values
  qint64 outsideMs = 0;       // the holds of values beyond a limit
  qint64 noDataMs = 0;        // periodMs - observedMs
  std::optional<double> insidePercent;  // none when nothing was observed
};

// The mean kinetic temperature of values in °C with their weights, in °C;
// none when no weight is positive, or a value is at or below absolute zero
// or no finite number.
std::optional<double> MeanKineticTemperature(const std::vector<double>& celsius, const std::vector<double>& weights,
                                             double activationOverR = kDefaultActivationOverR);

// The holds of the valid samples, in order (the weights of the mean kinetic
// temperature before the fallback to equal weights).
std::vector<qint64> Holds(const std::vector<TSample>& samples, qint64 noDataMs, std::optional<qint64> endMs);

// The figures over the period [startMs, endMs) (either optional). `celsius`
// false: no mean kinetic temperature, and mktAbsent says so.
TPeriodStatistics PeriodStatistics(const std::vector<TSample>& samples, const TLimitSet& set,
                                   std::optional<qint64> startMs, std::optional<qint64> endMs, bool celsius = true,
                                   double activationOverR = kDefaultActivationOverR);

}  // namespace Limits
