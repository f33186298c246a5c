// SPDX-License-Identifier: GPL-3.0-or-later
#include "excursions.h"

#include <cmath>

namespace Limits {

// The problems are checked in order and the first one found is returned. Non-finite limits are
// refused first, because a NaN would pass the low-above-high comparison unnoticed.
QString LimitSetProblem(const TLimitSet& set) {
  for (const std::optional<double>& limit : {set.low, set.high})
    if (limit && !std::isfinite(*limit)) return QStringLiteral("Граница должна быть числом");
  if (set.low && set.high && *set.low > *set.high)
    return QStringLiteral("Нижняя граница (%1) выше верхней (%2)").arg(*set.low).arg(*set.high);
  if (!std::isfinite(set.hysteresis) || set.hysteresis < 0)
    return QStringLiteral("Гистерезис не может быть отрицательным");
  // A hysteresis equal to the range is allowed: with low 2 and high 8, a hysteresis of 6 passes
  // and 6.5 is refused.
  if (set.low && set.high && set.hysteresis > *set.high - *set.low)
    return QStringLiteral("Гистерезис (%1) шире диапазона между границами (%2)")
        .arg(set.hysteresis)
        .arg(*set.high - *set.low);
  if (set.delayMs < 0) return QStringLiteral("Задержка не может быть отрицательной");
  if (set.noDataMs < 0) return QStringLiteral("Время без данных не может быть отрицательным");
  if (set.budgetMs < 0 || set.budgetWindowMs < 0)
    return QStringLiteral("Допустимое время вне границ и его окно не могут быть отрицательными");
  if (set.budgetMs > 0 && set.budgetWindowMs == 0)
    return QStringLiteral("Для допустимого времени вне границ не задано окно, в котором оно считается");
  // A budget equal to its window passes. This check is reached only with a non-negative budget and
  // a window set whenever the budget is non-zero.
  if (set.budgetMs > set.budgetWindowMs && set.budgetWindowMs > 0)
    return QStringLiteral("Допустимое время вне границ длиннее окна, в котором оно считается");
  return {};
}

// The unit is compared only for an otherwise valid set. A set with an empty unit fits a channel of
// any unit.
QString LimitSetProblem(const TLimitSet& set, const QString& unit) {
  if (const QString problem = LimitSetProblem(set); !problem.isEmpty()) return problem;
  if (!set.unit.isEmpty() && set.unit != unit)
    return QStringLiteral("Набор границ задан в «%1», а канал измеряет в «%2»").arg(set.unit, unit);
  return {};
}

// The high limit is tested first. When the value is not beyond either limit, `*side` is left as
// the caller set it and 0 is returned.
double TExcursionTracker::Beyond(double value, TSide* side) const {
  if (set_.high && value > *set_.high) {
    *side = TSide::High;
    return value - *set_.high;
  }
  if (set_.low && value < *set_.low) {
    *side = TSide::Low;
    return *set_.low - value;
  }
  return 0;
}

bool TExcursionTracker::BackInside(double value, TSide side) const {
  // A limit taken away meanwhile: nothing keeps the excursion going.
  if (side == TSide::High) return !set_.high || value <= *set_.high - set_.hysteresis;
  return !set_.low || value >= *set_.low + set_.hysteresis;
}

// The previous sample's distance beyond, not the new one's, weighs the time from last_.ms to `ms`.
// For example, a distance of 2 held for 90000 ms adds 2 × 1.5 = 3 degree-minutes.
void TExcursionTracker::Hold(qint64 ms, TChanges* changes) {
  const qint64 hold = ms - last_.ms;
  result_.observedMs += hold;
  if (lastBeyond_ > 0) {
    result_.outsideMs += hold;
    if (inExcursion_) result_.excursions.last().degreeMinutes += lastBeyond_ * double(hold) / 60000.0;
    // Zero-length holds are not queued, so two samples at the same ms add nothing to the window.
    if (hold > 0) outside_.emplace_back(last_.ms, ms), outsideInWindow_ += hold;
  }
  if (set_.budgetMs <= 0 || set_.budgetWindowMs <= 0) return;
  // Only what lies within the window ending now counts.
  const qint64 from = ms - set_.budgetWindowMs;
  // Whole holds that end at or before the window's start are dropped, then the one straddling it
  // is clipped. For example, with a window of 60000 at ms 100000, the start is 40000, and a hold
  // [30000, 50000] becomes [40000, 50000], with 10000 subtracted.
  while (!outside_.empty() && outside_.front().second <= from) {
    outsideInWindow_ -= outside_.front().second - outside_.front().first;
    outside_.pop_front();
  }
  if (!outside_.empty() && outside_.front().first < from) {
    outsideInWindow_ -= from - outside_.front().first;
    outside_.front().first = from;
  }
  // overBudget_ latches, so one rise above the budget gives one alarm. It is re-armed only once
  // the window's total is back at or below the budget.
  if (outsideInWindow_ <= set_.budgetMs) {
    overBudget_ = false;
  } else if (!overBudget_) {
    overBudget_ = true;
    result_.budgetAlarms.append({ms, outsideInWindow_});
    if (changes) changes->budgetAlarm = true;
  }
}

void TExcursionTracker::EndExcursion(qint64 ms, bool cutByGap) {
  TExcursion& e = result_.excursions.last();
  e.endMs = ms;
  e.cutByGap = cutByGap;
  e.open = false;
  inExcursion_ = false;
}

// An excursion alarms at most once. With a delay of 0, it alarms at its start sample. Every shown
// caller passes a non-null `changes`.
void TExcursionTracker::CheckDelay(qint64 ms, TChanges* changes) {
  TExcursion& e = result_.excursions.last();
  if (e.alarmMs >= 0 || ms - e.startMs < set_.delayMs) return;
  e.alarmMs = ms;
  changes->alarmed = true;
}

// Ignored once a valid sample has come or Begin has already run.
void TExcursionTracker::Begin(qint64 ms) {
  if (!any_ && !begun_) begun_ = true, beginMs_ = ms;
}

TExcursionTracker::TChanges TExcursionTracker::Add(const TSample& sample) {
  TChanges changes;
  // Invalid or non-finite samples leave last_ untouched, so the previous valid sample's hold
  // simply continues over them.
  if (!sample.valid || !std::isfinite(sample.value)) return changes;
  if (any_ || begun_) {
    const qint64 since = any_ ? last_.ms : beginMs_;
    // Only a distance strictly above noDataMs makes a gap, and a gap is not held. For example,
    // with noDataMs 60000, samples at 0 and 61000 give a gap [0, 61000] and no observed time.
    if (set_.noDataMs > 0 && sample.ms - since > set_.noDataMs) {
      // A gap: the last sample holds nothing over it, and an excursion
      // under way ends at that sample.
      if (inExcursion_) EndExcursion(last_.ms, true), changes.ended = true;
      // A gap already opened by Idle is closed here rather than reported twice.
      if (gapOpen_) {
        result_.gaps.last().toMs = sample.ms;
        result_.gaps.last().open = false;
      } else {
        result_.gaps.append({since, sample.ms, false});
      }
      gapOpen_ = false;
      changes.gapEnded = true;
    } else if (any_) {
      Hold(sample.ms, &changes);
    }
  }
  any_ = true;

  TSide side = TSide::High;
  const double beyond = Beyond(sample.value, &side);
  if (inExcursion_) {
    TExcursion& e = result_.excursions.last();
    // The excursion ends on a sample beyond the other limit, or on one inside both limits and past
    // the hysteresis. Samples in the hysteresis band only move endMs.
    if ((beyond > 0 && side != e.side) || (beyond == 0 && BackInside(sample.value, e.side))) {
      EndExcursion(sample.ms, false);
      changes.ended = true;
    } else {
      e.endMs = sample.ms;
      // The extreme moves only with samples still beyond the limit, never with ones in the
      // hysteresis band.
      if (beyond > 0 && (side == TSide::High ? sample.value > e.extreme : sample.value < e.extreme))
        e.extreme = sample.value, e.extremeMs = sample.ms;
      CheckDelay(sample.ms, &changes);
    }
  }
  // This also runs right after an end on the same sample, so a jump past the other limit starts
  // the next excursion at once.
  if (!inExcursion_ && beyond > 0) {
    TExcursion e;
    e.side = side;
    e.startMs = e.endMs = e.extremeMs = sample.ms;
    e.extreme = sample.value;
    e.open = true;
    result_.excursions.append(e);
    inExcursion_ = true;
    changes.started = true;
    CheckDelay(sample.ms, &changes);
  }
  last_ = sample;
  lastBeyond_ = beyond;
  return changes;
}

// gapOpen_ stays set until Add sees a valid sample, so a gap is reported only once however often
// Idle is called.
bool TExcursionTracker::Idle(qint64 ms) {
  if (set_.noDataMs <= 0 || gapOpen_ || !(any_ || begun_)) return false;
  const qint64 since = any_ ? last_.ms : beginMs_;
  if (ms - since <= set_.noDataMs) return false;
  // The excursion is cut at its last sample without a Hold, so the silent time counts neither as
  // observed nor as outside.
  if (inExcursion_) EndExcursion(last_.ms, true);
  result_.gaps.append({since, ms, true});
  gapOpen_ = true;
  return true;
}

const TAssessment& TExcursionTracker::Finish(std::optional<qint64> endMs) {
  // Without an end, the result is returned as is and an excursion under way stays open.
  if (!endMs) return result_;
  // A gap at the end begins once the no-data time has passed.
  Idle(*endMs);
  if (gapOpen_) {
    result_.gaps.last().toMs = *endMs;
  } else if (any_ && *endMs > last_.ms) {
    // The last sample holds until the period's end.
    Hold(*endMs, nullptr);
    if (inExcursion_) result_.excursions.last().endMs = *endMs;
  }
  return result_;
}

// Returns a copy of the tracker's result, since the tracker lives only inside this call.
TAssessment Assess(const std::vector<TSample>& samples, const TLimitSet& set, std::optional<qint64> startMs,
                   std::optional<qint64> endMs) {
  TExcursionTracker tracker(set);
  if (startMs) tracker.Begin(*startMs);
  for (const TSample& s : samples) tracker.Add(s);
  return tracker.Finish(endMs);
}

}  // namespace Limits
