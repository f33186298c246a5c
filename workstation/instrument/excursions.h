// SPDX-License-Identifier: GPL-3.0-or-later
// Limits and excursions: whether a channel's values stayed inside a limit
// set, and if not, when, how long, how far. One piece of logic for every
// caller: the window's live runs, the logger, the command-line tool, the
// history's charts and the reports. No widgets, no database.
//
// The conventions (docs/limits.md, with a worked example):
//  - A value equal to a limit is inside. Either limit may be absent.
//  - An excursion starts at the first sample beyond a limit and ends at the
//    first sample back inside by at least the hysteresis (high side: at or
//    below high - hysteresis; low side: at or above low + hysteresis).
//    Samples inside the hysteresis band keep it going. A sample beyond the
//    other limit ends it and starts one of the other side.
//  - Sample and hold: a valid sample stands for the time to the next valid
//    sample. Invalid samples (no value, an error answer, a channel off) are
//    skipped; when valid samples are further apart than the no-data time,
//    that is a gap: reported as such, never bridged. An excursion under way
//    when a gap begins ends at its last sample before the gap.
//  - Degree-minutes: each sample beyond the limit weighs its distance to the
//    limit times its hold, in minutes (the unit of the channel times
//    minutes).
//  - The delay: an excursion raises its alarm at the first of its samples
//    at which it has lasted at least the delay (0: at its start); one that
//    ends sooner raises none.
//  - The budget: the time beyond the limits within a sliding window (the
//    holds of samples beyond them) is checked at every sample; when it
//    first exceeds the budget an alarm is raised, again only after it has
//    come back within the budget.
//
//   Limits::TLimitSet set;  set.high = 8;  set.delayMs = 15 * 60000;
//   const Limits::TAssessment a = Limits::Assess(samples, set);
//
// For live values TExcursionTracker takes one sample at a time and says
// what each one changed; Assess is the tracker over a whole series.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <optional>
#include <vector>

namespace Limits {

struct TLimitSet {
  std::optional<double> low, high;  // the channel's unit; a value equal to a limit is inside
  qint64 delayMs = 0;               // an excursion raises its alarm once it has lasted this long
  double hysteresis = 0;            // back inside by at least this much to end it
  qint64 budgetMs = 0;              // time beyond the limits allowed within the window; 0: no budget
  qint64 budgetWindowMs = 0;
  qint64 noDataMs = 0;              // no valid value for longer: a gap; 0: never
  QString unit;                     // "°C", ...: a set is refused for a channel of another unit
};

// What is wrong with a set, in Russian, or empty: a low limit above the
// high one, a negative delay or hysteresis, a hysteresis wider than the
// range, a budget longer than its window, a budget without a window, ...
QString LimitSetProblem(const TLimitSet& set);
// The same for a set about to serve a channel measuring `unit`.
QString LimitSetProblem(const TLimitSet& set, const QString& unit);

struct TSample {
  qint64 ms = 0;  // ms since the epoch, UTC; samples come in time order
  double value = 0;
  bool valid = true;
};

enum class TSide { High, Low };

struct TExcursion {
  TSide side = TSide::High;
  qint64 startMs = 0;      // the first sample beyond the limit
  qint64 endMs = 0;        // the first sample back inside; open or cut: its last sample
  bool open = false;       // still under way at the end of the series
  bool cutByGap = false;   // ended by a gap
  double extreme = 0;      // the farthest value and its time
  qint64 extremeMs = 0;
  double degreeMinutes = 0;
  qint64 alarmMs = -1;     // when the delay was reached; -1: never
  qint64 DurationMs() const { return endMs - startMs; }
};

struct TGap {
  qint64 fromMs = 0;  // the last valid sample before it (or the series' start)
  qint64 toMs = 0;    // the first valid sample after it (or the series' end)
  bool open = false;  // no valid sample after it
};

struct TBudgetAlarm {
  qint64 ms = 0;         // the sample at which the time beyond first exceeded the budget
  qint64 outsideMs = 0;  // the time beyond within the window then
};

struct TAssessment {
  QList<TExcursion> excursions;
  QList<TGap> gaps;
  QList<TBudgetAlarm> budgetAlarms;
  qint64 observedMs = 0;  // the holds of all valid samples (gaps left out)
  qint64 outsideMs = 0;   // the holds of samples beyond a limit
};

// The series assessed against the set over the period from `startMs` to
// `endMs` (either optional): a gap at the period's start or end is found,
// and the last sample holds until its end.
TAssessment Assess(const std::vector<TSample>& samples, const TLimitSet& set, std::optional<qint64> startMs = {},
                   std::optional<qint64> endMs = {});

// The same, one sample at a time. Each call reports what changed; the
// assessment so far is kept. A change of the set applies from the next
// sample on; nothing already reported changes.
class TExcursionTracker {
 public:
  explicit TExcursionTracker(const TLimitSet& set) : set_(set) {}

  struct TChanges {
    bool started = false;      // an excursion began at this sample
    bool alarmed = false;      // the current excursion reached its delay
    bool ended = false;        // one ended (at this sample, or cut by a gap before it)
    bool gapEnded = false;     // this valid sample ends a gap
    bool budgetAlarm = false;  // the budget was exceeded
  };
  // The period looked at begins at `ms` (before the first sample), so that
  // a gap at its start is found.
  void Begin(qint64 ms);
  TChanges Add(const TSample& sample);
  // No sample until `ms`: true when a gap begins (the no-data time has
  // passed since the last valid sample); reported once.
  bool Idle(qint64 ms);
  // Closes the assessment at `endMs` (an excursion still under way is open).
  const TAssessment& Finish(std::optional<qint64> endMs = {});

  void SetLimits(const TLimitSet& set) { set_ = set; }
  const TLimitSet& Limits() const { return set_; }
  const TAssessment& Assessment() const { return result_; }
  // The excursion under way, if any.
  const TExcursion* Current() const { return inExcursion_ ? &result_.excursions.last() : nullptr; }
  bool InGap() const { return gapOpen_; }

 private:
  // How far beyond the set's limits a value is (0: not beyond), and on which side.
  double Beyond(double value, TSide* side) const;
  bool BackInside(double value, TSide side) const;
  // The last valid sample's hold, up to `ms`; the budget checked then.
  void Hold(qint64 ms, TChanges* changes);
  void EndExcursion(qint64 ms, bool cutByGap);
  void CheckDelay(qint64 ms, TChanges* changes);

  TLimitSet set_;
  TAssessment result_;
  bool any_ = false;  // a valid sample seen
  bool begun_ = false;
  qint64 beginMs_ = 0;
  TSample last_;             // the last valid sample,
  double lastBeyond_ = 0;    // how far beyond a limit it was when it came
  bool inExcursion_ = false;
  bool gapOpen_ = false;  // reported by Idle, not yet ended
  // The holds beyond the limits within the budget's window: start, end.
  std::deque<std::pair<qint64, qint64>> outside_;
  qint64 outsideInWindow_ = 0;
  bool overBudget_ = false;
};

}  // namespace Limits
