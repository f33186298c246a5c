// SPDX-License-Identifier: GPL-3.0-or-later
#include "period_statistics.h"

#include <algorithm>
#include <cmath>

namespace Limits {

namespace {

// A sample counts only when it is flagged valid and holds a finite value; every function below
// skips the others in the same way.
bool Usable(const TSample& s) { return s.valid && std::isfinite(s.value); }

}  // namespace

std::optional<double> MeanKineticTemperature(const std::vector<double>& celsius, const std::vector<double>& weights,
                                             double activationOverR) {
  // The negated test also rejects a NaN ΔH/R, as well as zero or a negative one.
  if (celsius.empty() || celsius.size() != weights.size() || !(activationOverR > 0)) return std::nullopt;
  // Σ w·e^(x), x = -ΔH/(R·T), with the greatest x taken out so that no
  // term underflows: ln Σ w·e^x = m + ln Σ w·e^(x - m).
  std::vector<double> x(celsius.size());
  double greatest = -INFINITY, total = 0;
  for (std::size_t i = 0; i < celsius.size(); ++i) {
    const double kelvin = celsius[i] + kZeroCelsiusK;
    // One bad value or weight makes the whole result none.
    if (!std::isfinite(kelvin) || kelvin <= 0 || !std::isfinite(weights[i]) || weights[i] < 0) return std::nullopt;
    x[i] = -activationOverR / kelvin;
    // Only positively weighted values can set the greatest exponent, so a zero-weight value never
    // decides the scaling.
    if (weights[i] > 0) greatest = std::max(greatest, x[i]);
    total += weights[i];
  }
  if (!(total > 0)) return std::nullopt;
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (weights[i] > 0) sum += weights[i] / total * std::exp(x[i] - greatest);
  return activationOverR / -(greatest + std::log(sum)) - kZeroCelsiusK;
}

std::vector<qint64> Holds(const std::vector<TSample>& samples, qint64 noDataMs, std::optional<qint64> endMs) {
  std::vector<qint64> holds;
  const TSample* last = nullptr;
  // The hold of the previous usable sample is zero when it exceeds a positive noDataMs and is
  // never negative. Example with noDataMs 600000: samples at 0, 60000 and 1000000 with an end at
  // 1060000 give holds 60000, 0 and 60000.
  const auto hold = [&](qint64 untilMs) {
    const qint64 span = untilMs - last->ms;
    holds.push_back(noDataMs > 0 && span > noDataMs ? 0 : std::max<qint64>(span, 0));
  };
  for (const TSample& s : samples) {
    // An invalid sample adds no hold, and the previous usable sample holds across it.
    if (!Usable(s)) continue;
    if (last != nullptr) hold(s.ms);
    last = &s;
  }
  if (last != nullptr) {
    // Either way each usable sample gets exactly one hold, in order.
    if (endMs)
      hold(*endMs);
    else
      holds.push_back(0);
  }
  return holds;
}

TPeriodStatistics PeriodStatistics(const std::vector<TSample>& samples, const TLimitSet& set,
                                   std::optional<qint64> startMs, std::optional<qint64> endMs, bool celsius,
                                   double activationOverR) {
  TPeriodStatistics r;
  // Welford's running mean and sum of squares: no loss for a year of values
  // that differ little.
  double mean = 0, squares = 0;
  std::vector<double> values;
  qint64 firstMs = 0, lastMs = 0;
  for (const TSample& s : samples) {
    if (!Usable(s)) continue;
    if (r.count == 0) {
      r.least = r.most = s.value;
      r.leastMs = r.mostMs = firstMs = s.ms;
    } else {
      if (s.value < r.least) r.least = s.value, r.leastMs = s.ms;
      if (s.value > r.most) r.most = s.value, r.mostMs = s.ms;
    }
    lastMs = s.ms;
    ++r.count;
    const double delta = s.value - mean;
    mean += delta / double(r.count);
    // Uses delta taken before the mean moved and the updated mean, so squares ends as the sum of
    // squared differences from the final mean.
    squares += delta * (s.value - mean);
    values.push_back(s.value);
  }
  r.mean = mean;
  r.deviation = r.count > 1 ? std::sqrt(squares / double(r.count - 1)) : 0;

  const TAssessment a = Assess(samples, set, startMs, endMs);
  r.observedMs = a.observedMs;
  r.outsideMs = a.outsideMs;
  // With both bounds the period is fixed even when there are no values; otherwise a missing bound
  // is taken from the first or last usable time, and with no values the period stays 0.
  if (startMs && endMs)
    r.periodMs = *endMs - *startMs;
  else if (r.count > 0)
    r.periodMs = (endMs ? *endMs : lastMs) - (startMs ? *startMs : firstMs);
  r.noDataMs = std::max<qint64>(r.periodMs - r.observedMs, 0);
  if (r.observedMs > 0) r.insidePercent = 100.0 * double(r.observedMs - r.outsideMs) / double(r.observedMs);

  if (!celsius) {
    r.mktAbsent = QStringLiteral("канал измеряет не в °C: средняя кинетическая температура не считается");
    return r;
  }
  if (r.count == 0) {
    r.mktAbsent = QStringLiteral("нет значений");
    return r;
  }
  const std::vector<qint64> holds = Holds(samples, set.noDataMs, endMs);
  std::vector<double> weights(holds.begin(), holds.end());
  if (std::all_of(weights.begin(), weights.end(), [](double w) { return w <= 0; }))
    std::fill(weights.begin(), weights.end(), 1.0);
  r.mkt = MeanKineticTemperature(values, weights, activationOverR);
  if (!r.mkt) r.mktAbsent = QStringLiteral("значение у абсолютного нуля или ниже: средняя кинетическая температура не считается");
  return r;
}

}  // namespace Limits
