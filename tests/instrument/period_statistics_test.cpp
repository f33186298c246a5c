// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a period against values worked out by hand (each case
// shows its arithmetic): the mean kinetic temperature of weighted values,
// the holds as weights where spacing varies, invalid values and gaps, an
// empty period, a channel of another unit, and a sum that would underflow.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/period_statistics.h"

namespace {

using Limits::TSample;
constexpr qint64 kMinute = 60000;

TEST(MeanKineticTemperature, WeightedValuesWorkedOutByHand) {
  struct TCase {
    const char* what;
    std::vector<double> celsius, weights;
    double mkt;
  };
  const TCase cases[] = {
      // One value: ln e^(-a/T) = -a/T, so a / (a/T) = T.
      {"one value", {25}, {1}, 25},
      {"all values equal", {7.5, 7.5, 7.5}, {1, 2, 3}, 7.5},
      // x1 = -10000/273.15 = -36.609921, x2 = -10000/313.15 = -31.933578;
      // (e^x1 + e^x2)/2 = (1.2604e-16 + 1.35339e-14)/2 = 6.82997e-15,
      // ln = -32.617455; 10000/32.617455 - 273.15 = 33.4343 °C.
      {"0 and 40 °C alike", {0, 40}, {1, 1}, 33.434307960835554},
      // e^(-10000/278.15) = 2.43400e-16 three times, e^(-10000/298.15) =
      // 2.71451e-15 once: mean 8.6118e-16, ln = -34.68823; 15.1322 °C.
      {"5 °C thrice as long as 25 °C", {5, 25}, {3, 1}, 15.132218289420678},
      {"a value without weight counts for nothing", {5, 90}, {1, 0}, 5},
  };
  for (const TCase& c : cases) {
    const std::optional<double> mkt = Limits::MeanKineticTemperature(c.celsius, c.weights);
    ASSERT_TRUE(mkt) << c.what;
    EXPECT_NEAR(*mkt, c.mkt, 1e-9) << c.what;
  }
  EXPECT_FALSE(Limits::MeanKineticTemperature({}, {}));
  EXPECT_FALSE(Limits::MeanKineticTemperature({5}, {0})) << "no weight";
  EXPECT_FALSE(Limits::MeanKineticTemperature({5, -273.15}, {1, 1})) << "absolute zero";
  EXPECT_FALSE(Limits::MeanKineticTemperature({NAN}, {1}));
}

TEST(MeanKineticTemperature, ALargeActivationEnergyNeitherUnderflowsNorLosesTheMean) {
  // ΔH/R = 300000 K: e^(-300000/313.15) = e^-958 is below the smallest
  // double; with the greatest exponent taken out the sum is
  // (e^(-140.3) + 1)/2, and 300000 / (958.0074 + ln 2) - 273.15 = 39.7736 °C.
  const std::optional<double> mkt = Limits::MeanKineticTemperature({0, 40}, {1, 1}, 300000);
  ASSERT_TRUE(mkt);
  EXPECT_NEAR(*mkt, 39.77359035337372, 1e-9);
  // ΔH/R is the caller's: 5000 K weighs the warm value less than 10000 K.
  EXPECT_LT(*Limits::MeanKineticTemperature({0, 40}, {1, 1}, 5000), 33.4343);
}

TEST(PeriodStatistics, IrregularSpacingWeighsEachValueByItsHold) {
  // 5 °C at 0:00 held 30 min, 25 °C at 0:30 held to the period's end at
  // 0:40 (10 min): the weights 3 : 1 of the case above.
  Limits::TLimitSet set;
  set.high = 8;
  const std::vector<TSample> samples = {{0, 5}, {30 * kMinute, 25}};
  const Limits::TPeriodStatistics s = Limits::PeriodStatistics(samples, set, 0, 40 * kMinute);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.least, 5);
  EXPECT_EQ(s.leastMs, 0);
  EXPECT_EQ(s.most, 25);
  EXPECT_EQ(s.mostMs, 30 * kMinute);
  EXPECT_DOUBLE_EQ(s.mean, 15);
  EXPECT_NEAR(s.deviation, 14.142135623730951, 1e-12);  // sqrt((10² + 10²) / 1)
  ASSERT_TRUE(s.mkt);
  EXPECT_NEAR(*s.mkt, 15.132218289420678, 1e-9);
  // 25 °C beyond 8 for 10 of 40 observed minutes: 75 % inside.
  EXPECT_EQ(s.observedMs, 40 * kMinute);
  EXPECT_EQ(s.outsideMs, 10 * kMinute);
  ASSERT_TRUE(s.insidePercent);
  EXPECT_DOUBLE_EQ(*s.insidePercent, 75);
  EXPECT_EQ(s.noDataMs, 0);
}

TEST(PeriodStatistics, InvalidValuesAreSkippedAndGapsHoldNothing) {
  // No-data time 30 min, period 0:00 to 2:00. 5 °C at 0:00 holds to the
  // next valid value at 0:20 (the invalid one at 0:10 skipped); 6 °C at
  // 0:20 is followed by a gap of 70 min and holds nothing; 7 °C at 1:30
  // holds to 2:00. Weights 20 : 0 : 30, observed 50 min, no data 70 min.
  Limits::TLimitSet set;
  set.noDataMs = 30 * kMinute;
  const std::vector<TSample> samples = {
      {0, 5}, {10 * kMinute, 99, false}, {20 * kMinute, 6}, {90 * kMinute, 7}, {100 * kMinute, NAN}};
  const Limits::TPeriodStatistics s = Limits::PeriodStatistics(samples, set, 0, 120 * kMinute);
  EXPECT_EQ(s.count, 3);
  EXPECT_DOUBLE_EQ(s.mean, 6);
  EXPECT_DOUBLE_EQ(s.deviation, 1);
  EXPECT_EQ(Limits::Holds(samples, set.noDataMs, 120 * kMinute),
            (std::vector<qint64>{20 * kMinute, 0, 30 * kMinute}));
  EXPECT_EQ(s.observedMs, 50 * kMinute);
  EXPECT_EQ(s.noDataMs, 70 * kMinute);
  EXPECT_DOUBLE_EQ(*s.insidePercent, 100);
  // (20 e^(-10000/278.15) + 30 e^(-10000/280.15)) / 50 -> 6.2571 °C.
  ASSERT_TRUE(s.mkt);
  EXPECT_NEAR(*s.mkt, 6.257060420603921, 1e-9);
}

TEST(PeriodStatistics, EdgesOfThePeriod) {
  Limits::TLimitSet set;
  // Nothing in the period: no figures, all of it without data.
  Limits::TPeriodStatistics s = Limits::PeriodStatistics({{0, 1, false}}, set, 0, 60 * kMinute);
  EXPECT_EQ(s.count, 0);
  EXPECT_FALSE(s.mkt);
  EXPECT_EQ(s.mktAbsent, QStringLiteral("нет значений"));
  EXPECT_FALSE(s.insidePercent);
  EXPECT_EQ(s.noDataMs, 60 * kMinute);

  // One value at the very end holds nothing: it weighs alone all the same.
  s = Limits::PeriodStatistics({{60 * kMinute, 4.5}}, set, 0, 60 * kMinute);
  ASSERT_TRUE(s.mkt);
  EXPECT_DOUBLE_EQ(*s.mkt, 4.5);
  EXPECT_EQ(s.deviation, 0);

  // A channel of another unit: the figures, but no mean kinetic temperature.
  s = Limits::PeriodStatistics({{0, 12}, {kMinute, 14}}, set, 0, 2 * kMinute, false);
  EXPECT_EQ(s.count, 2);
  EXPECT_FALSE(s.mkt);
  EXPECT_TRUE(s.mktAbsent.contains(QStringLiteral("°C"))) << s.mktAbsent.toStdString();

  // The time before the first value is not observed, yet no gap either.
  s = Limits::PeriodStatistics({{15 * kMinute, 4}}, set, 0, 60 * kMinute);
  EXPECT_EQ(s.observedMs, 45 * kMinute);
  EXPECT_EQ(s.noDataMs, 15 * kMinute);
}

TEST(PeriodStatistics, AYearOfValuesKeepsItsMeanAndDeviation) {
  // 525,600 one-minute values alternating 5.0001 and 4.9999 °C: the mean
  // is 5, the deviation 0.0001 (a sum of squares would lose it to 5²).
  std::vector<TSample> samples;
  for (qint64 i = 0; i < 525600; ++i) samples.push_back({i * kMinute, i % 2 ? 4.9999 : 5.0001});
  const Limits::TPeriodStatistics s = Limits::PeriodStatistics(samples, {}, 0, 525600 * kMinute);
  EXPECT_NEAR(s.mean, 5, 1e-12);
  EXPECT_NEAR(s.deviation, 0.0001, 1e-9);
  ASSERT_TRUE(s.mkt);
  EXPECT_NEAR(*s.mkt, 5, 1e-6);
}

}  // namespace
