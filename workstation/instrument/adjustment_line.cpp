// SPDX-License-Identifier: GPL-3.0-or-later
#include "adjustment_line.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// A double rounded to a float, or false when it does not fit one.
bool ToFloat(double value, float& out) {
  // Refuses NaN, infinities and magnitudes above the largest float, so a later cast never
  // overflows; a value below float's precision still passes and is rounded.
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return false;
  out = static_cast<float>(value);
  return true;
}

}  // namespace

// Every input is checked finite first, so no NaN or infinity reaches the double arithmetic below;
// each refusal returns at once with the point and line left at their defaults.
TAdjustResult AdjustAt(const TAdjustLine& stored, float measured, float trueValue, const TAdjustPoint& other,
                       bool newIsFirst) {
  TAdjustResult result;
  for (float v : {stored.offset, stored.slope, measured, trueValue, other.reading, other.trueValue}) {
    if (!std::isfinite(v)) {
      result.refusal = TAdjustRefusal::OutOfRange;
      return result;
    }
  }
  if (stored.slope == 0.0f) {
    result.refusal = TAdjustRefusal::FlatLine;
    return result;
  }
  const double a = stored.offset;
  const double b = stored.slope;
  TAdjustPoint point;
  point.trueValue = trueValue;
  // The new point's unadjusted reading inverts the stored line, r = (measured - A) / B; for A = 1,
  // B = 2, measured 25 this gives r = 12.
  if (!ToFloat((static_cast<double>(measured) - a) / b, point.reading)) {
    result.refusal = TAdjustRefusal::OutOfRange;
    return result;
  }
  if (point.reading == other.reading) {
    result.refusal = TAdjustRefusal::SamePoint;
    return result;
  }
  // A flat line would report one temperature for all and leave no way back
  // but the defaults.
  if (trueValue == other.trueValue) {
    result.refusal = TAdjustRefusal::SameTrue;
    return result;
  }
  // Binds the points in the T1, T2 order the formulas take.
  const TAdjustPoint& first = newIsFirst ? point : other;
  const TAdjustPoint& second = newIsFirst ? other : point;
  const double r1 = first.reading;
  const double s1 = first.trueValue;
  const double r2 = second.reading;
  const double s2 = second.trueValue;
  TAdjustLine line;
  // Both are computed in double and then rounded; for (10, 20) and (30, 60) the slope is 40 / 20 =
  // 2 and the offset (20 * 30 - 10 * 60) / 20 = 0.
  if (!ToFloat((s1 * r2 - r1 * s2) / (r2 - r1), line.offset) || !ToFloat((s2 - s1) / (r2 - r1), line.slope)) {
    result.refusal = TAdjustRefusal::OutOfRange;
    return result;
  }
  result.point = point;
  result.line = line;
  return result;
}
