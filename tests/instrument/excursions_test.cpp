// SPDX-License-Identifier: GPL-3.0-or-later
// Excursions against series worked out by hand (times in minutes): a value
// at a limit, one sample outside, an excursion open at the end, hysteresis
// chatter, a delay exactly equal to the duration, irregular spacing, a gap,
// both sides, a cumulative budget crossed; the live tracker's reports; the
// limit sets refused.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/excursions.h"

namespace {

constexpr qint64 kMin = 60000;

// (minute, value); NaN: an invalid sample.
std::vector<Limits::TSample> Series(std::initializer_list<std::pair<double, double>> points) {
  std::vector<Limits::TSample> samples;
  for (const auto& [minute, value] : points)
    samples.push_back({qint64(std::llround(minute * kMin)), std::isnan(value) ? 0 : value, !std::isnan(value)});
  return samples;
}

Limits::TLimitSet Set(std::optional<double> low, std::optional<double> high, double hysteresis = 0,
                      double delayMinutes = 0, double noDataMinutes = 0) {
  Limits::TLimitSet set;
  set.low = low;
  set.high = high;
  set.hysteresis = hysteresis;
  set.delayMs = qint64(delayMinutes * kMin);
  set.noDataMs = qint64(noDataMinutes * kMin);
  return set;
}

// An excursion as the table writes it: side, start, end, extreme and its
// time, degree-minutes, alarm (-1: none), open, cut by a gap.
struct TExpected {
  char side;
  double start, end, extreme, extremeAt, degreeMinutes, alarm;
  bool open = false, cut = false;
};

struct TCase {
  const char* name;
  Limits::TLimitSet set;
  std::vector<Limits::TSample> samples;
  std::vector<TExpected> excursions;
  std::vector<std::pair<double, double>> gaps = {};
  double observedMinutes = -1, outsideMinutes = -1;  // -1: not checked
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

const double kNaN = std::nan("");

class Table : public ::testing::TestWithParam<TCase> {};

TEST_P(Table, ExcursionsAsWorkedOutByHand) {
  const TCase& c = GetParam();
  const Limits::TAssessment a = Limits::Assess(c.samples, c.set);
  ASSERT_EQ(a.excursions.size(), qsizetype(c.excursions.size()));
  for (std::size_t i = 0; i < c.excursions.size(); ++i) {
    const Limits::TExcursion& e = a.excursions[qsizetype(i)];
    const TExpected& x = c.excursions[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.side, x.side == 'H' ? Limits::TSide::High : Limits::TSide::Low);
    EXPECT_EQ(e.startMs, qint64(std::llround(x.start * kMin)));
    EXPECT_EQ(e.endMs, qint64(std::llround(x.end * kMin)));
    EXPECT_DOUBLE_EQ(e.extreme, x.extreme);
    EXPECT_EQ(e.extremeMs, qint64(std::llround(x.extremeAt * kMin)));
    EXPECT_NEAR(e.degreeMinutes, x.degreeMinutes, 1e-9);
    EXPECT_EQ(e.alarmMs, x.alarm < 0 ? -1 : qint64(std::llround(x.alarm * kMin)));
    EXPECT_EQ(e.open, x.open);
    EXPECT_EQ(e.cutByGap, x.cut);
  }
  ASSERT_EQ(a.gaps.size(), qsizetype(c.gaps.size()));
  for (std::size_t i = 0; i < c.gaps.size(); ++i) {
    EXPECT_EQ(a.gaps[qsizetype(i)].fromMs, qint64(c.gaps[i].first * kMin));
    EXPECT_EQ(a.gaps[qsizetype(i)].toMs, qint64(c.gaps[i].second * kMin));
  }
  if (c.observedMinutes >= 0) {
    EXPECT_EQ(a.observedMs, qint64(std::llround(c.observedMinutes * kMin)));
  }
  if (c.outsideMinutes >= 0) {
    EXPECT_EQ(a.outsideMs, qint64(std::llround(c.outsideMinutes * kMin)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Series, Table,
    ::testing::Values(
        // Equal to a limit is inside.
        TCase{"AtTheLimits", Set(2, 8), Series({{0, 5}, {1, 8}, {2, 2}, {3, 5}}), {}, {}, 3, 0},
        // Beyond by 1 for one minute: 1 degree-minute, the alarm at once.
        TCase{"OneSampleOutside", Set(2, 8), Series({{0, 5}, {1, 9}, {2, 5}}), {{'H', 1, 2, 9, 1, 1, 1}}, {}, 2, 1},
        // Still beyond at the last sample, which holds nothing.
        TCase{"OpenAtTheEnd", Set(2, 8), Series({{0, 5}, {1, 9}, {2, 10}}),
              {{'H', 1, 2, 10, 2, 1, 1, true}}},
        // 8.5, 7.5 (inside the band of 1), 8.2, then 6.9 at or below 7: one
        // excursion of 3 minutes, 0.5 + 0 + 0.2 degree-minutes...
        TCase{"HysteresisKeepsOneExcursion", Set({}, 8, 1),
              Series({{0, 7}, {1, 8.5}, {2, 7.5}, {3, 8.2}, {4, 6.9}, {5, 7.5}}), {{'H', 1, 4, 8.5, 1, 0.7, 1}}},
        // ... which without a hysteresis chatter as two.
        TCase{"ChatterWithoutHysteresis", Set({}, 8),
              Series({{0, 7}, {1, 8.5}, {2, 7.5}, {3, 8.2}, {4, 6.9}, {5, 7.5}}),
              {{'H', 1, 2, 8.5, 1, 0.5, 1}, {'H', 3, 4, 8.2, 3, 0.2, 3}}},
        // A delay of 2: raised at the sample 2 minutes in...
        TCase{"DelayReachedAtASampleStillOutside", Set(2, 8, 0, 2),
              Series({{0, 5}, {1, 9}, {2, 9}, {3, 9}, {4, 5}}), {{'H', 1, 4, 9, 1, 3, 3}}},
        // ... but not by an excursion that is back inside just as it has
        // lasted the delay.
        TCase{"DelayEqualToTheDurationRaisesNothing", Set(2, 8, 0, 2), Series({{0, 5}, {1, 9}, {2, 9}, {3, 5}}),
              {{'H', 1, 3, 9, 1, 2, -1}}},
        // Holds of 0.5, 2.5 and 1 minutes: 0.5 x 1 + 2.5 x 2 + 1 x 1.
        TCase{"IrregularSpacing", Set(2, 8), Series({{0, 5}, {1, 9}, {1.5, 10}, {4, 9}, {5, 5}}),
              {{'H', 1, 5, 10, 1.5, 6.5, 1}}, {}, 5, 4},
        // 8 minutes without a value, no-data time 5: the excursion ends at
        // its last sample before the gap, which holds nothing; another one
        // begins after it.
        TCase{"GapIsNeverBridged", Set(2, 8, 0, 0, 5), Series({{0, 5}, {1, 9}, {2, 9}, {10, 9}, {11, 5}}),
              {{'H', 1, 2, 9, 1, 1, 1, false, true}, {'H', 10, 11, 9, 10, 1, 10}}, {{2, 10}}, 3, 2},
        // An invalid sample is skipped: the one before holds until the next value.
        TCase{"InvalidSampleSkipped", Set(2, 8, 0, 0, 5), Series({{0, 5}, {1, 9}, {2, kNaN}, {3, 9}, {4, 5}}),
              {{'H', 1, 4, 9, 1, 3, 1}}, {}, 4, 3},
        // Below, then beyond the other limit: one ends where the other begins.
        TCase{"BothSides", Set(2, 8), Series({{0, 5}, {1, 1}, {2, 9}, {3, 5}}),
              {{'L', 1, 2, 1, 1, 1, 1}, {'H', 2, 3, 9, 2, 1, 2}}}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

TEST(Budget, CrossedWhenTheTimeBeyondInTheWindowExceedsIt) {
  // Three minutes beyond, one at a time; 2 minutes allowed in 10.
  Limits::TLimitSet set = Set({}, 8);
  set.budgetMs = 2 * kMin;
  set.budgetWindowMs = 10 * kMin;
  auto samples = Series({{0, 9}, {1, 5}, {2, 9}, {3, 5}, {4, 9}, {5, 5}, {13, 5}, {14, 9}, {15, 9}, {16, 9}, {17, 5}});
  const Limits::TAssessment a = Limits::Assess(samples, set);
  // At minute 5 three minutes lie beyond; by minute 13 only one (4 to 5) is
  // left in the window: the alarm is raised again only after that, when
  // minutes 14 to 17 make three.
  ASSERT_EQ(a.budgetAlarms.size(), 2);
  EXPECT_EQ(a.budgetAlarms[0].ms, 5 * kMin);
  EXPECT_EQ(a.budgetAlarms[0].outsideMs, 3 * kMin);
  EXPECT_EQ(a.budgetAlarms[1].ms, 17 * kMin);
  EXPECT_EQ(a.budgetAlarms[1].outsideMs, 3 * kMin);
  EXPECT_EQ(a.excursions.size(), 4);
}

TEST(Period, GapsAtItsStartAndEndAndTheLastSampleHoldsToItsEnd) {
  const auto samples = Series({{10, 5}, {11, 9}, {12, 9}});
  // No value for the first 10 minutes of the period, none after 12 of 30.
  Limits::TAssessment a = Limits::Assess(samples, Set({}, 8, 0, 0, 5), 0, 30 * kMin);
  ASSERT_EQ(a.gaps.size(), 2);
  EXPECT_EQ(a.gaps[0].fromMs, 0);
  EXPECT_EQ(a.gaps[0].toMs, 10 * kMin);
  EXPECT_EQ(a.gaps[1].fromMs, 12 * kMin);
  EXPECT_EQ(a.gaps[1].toMs, 30 * kMin);
  EXPECT_TRUE(a.gaps[1].open);
  ASSERT_EQ(a.excursions.size(), 1);
  EXPECT_TRUE(a.excursions[0].cutByGap);
  // A period ending 3 minutes after the last value: it holds till then.
  a = Limits::Assess(samples, Set({}, 8, 0, 0, 5), 10 * kMin, 15 * kMin);
  EXPECT_TRUE(a.gaps.isEmpty());
  ASSERT_EQ(a.excursions.size(), 1);
  EXPECT_TRUE(a.excursions[0].open);
  EXPECT_EQ(a.excursions[0].endMs, 15 * kMin);
  EXPECT_DOUBLE_EQ(a.excursions[0].degreeMinutes, 4.0);  // 1 x 1 + 1 x 3
  EXPECT_EQ(a.observedMs, 5 * kMin);
}

TEST(Tracker, ReportsEachChangeOnceAndTakesNewLimitsFromThenOn) {
  Limits::TExcursionTracker t(Set({}, 8, 0, 2, 5));
  EXPECT_FALSE(t.Add({0, 5}).started);
  const auto started = t.Add({1 * kMin, 9});
  EXPECT_TRUE(started.started);
  EXPECT_FALSE(started.alarmed);
  EXPECT_FALSE(t.Add({2 * kMin, 9}).alarmed);
  EXPECT_TRUE(t.Add({3 * kMin, 9}).alarmed);
  EXPECT_FALSE(t.Add({4 * kMin, 9}).alarmed);  // once
  // No value: the gap is told once, when the no-data time has passed.
  EXPECT_FALSE(t.Idle(9 * kMin));
  EXPECT_TRUE(t.Idle(9 * kMin + 1));
  EXPECT_FALSE(t.Idle(20 * kMin));
  EXPECT_EQ(t.Current(), nullptr);  // the excursion ended at its last sample
  EXPECT_TRUE(t.Add({21 * kMin, 5}).gapEnded);
  // A higher limit from now on: 9 is inside; what was told stays.
  Limits::TLimitSet wider = t.Limits();
  wider.high = 10;
  t.SetLimits(wider);
  EXPECT_FALSE(t.Add({22 * kMin, 9}).started);
  const Limits::TAssessment& a = t.Finish();
  ASSERT_EQ(a.excursions.size(), 1);
  EXPECT_EQ(a.excursions[0].alarmMs, 3 * kMin);
  EXPECT_EQ(a.excursions[0].endMs, 4 * kMin);
  ASSERT_EQ(a.gaps.size(), 1);
  EXPECT_EQ(a.gaps[0].toMs, 21 * kMin);
  EXPECT_FALSE(a.gaps[0].open);
}

TEST(LimitSet, BadSetsAreRefusedWithAReason) {
  struct TBad {
    Limits::TLimitSet set;
    const char* words;
  };
  Limits::TLimitSet budgetLonger = Set({}, 8);
  budgetLonger.budgetMs = 2 * kMin;
  budgetLonger.budgetWindowMs = kMin;
  Limits::TLimitSet noWindow = Set({}, 8);
  noWindow.budgetMs = kMin;
  Limits::TLimitSet negativeDelay = Set({}, 8);
  negativeDelay.delayMs = -1;
  const TBad bad[] = {{Set(8, 2), "Нижняя граница (8) выше верхней (2)"},
                      {Set({}, 8, -0.5), "Гистерезис не может быть отрицательным"},
                      {Set(2, 8, 6.5), "Гистерезис (6.5) шире диапазона между границами (6)"},
                      {negativeDelay, "Задержка не может быть отрицательной"},
                      {budgetLonger, "Допустимое время вне границ длиннее окна"},
                      {noWindow, "не задано окно"},
                      {Set({}, std::nan("")), "Граница должна быть числом"}};
  for (const TBad& b : bad)
    EXPECT_TRUE(Limits::LimitSetProblem(b.set).contains(QString::fromUtf8(b.words)))
        << b.words << " / " << Limits::LimitSetProblem(b.set).toStdString();
  // Sound sets: one limit, a hysteresis as wide as the range, no limits but a no-data time.
  for (const Limits::TLimitSet& good : {Set({}, 8), Set(2, 8, 6), Set({}, {}, 0, 0, 5)})
    EXPECT_EQ(Limits::LimitSetProblem(good), QString());
  Limits::TLimitSet celsius = Set(2, 8);
  celsius.unit = QStringLiteral("°C");
  EXPECT_EQ(Limits::LimitSetProblem(celsius, QStringLiteral("Ом")),
            QStringLiteral("Набор границ задан в «°C», а канал измеряет в «Ом»"));
  EXPECT_EQ(Limits::LimitSetProblem(celsius, QStringLiteral("°C")), QString());
}

}  // namespace
