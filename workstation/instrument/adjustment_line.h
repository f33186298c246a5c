// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument corrects a channel's temperature with a straight line: it
// reports A + B * r for an unadjusted reading r, the line passing through
// two stored points (r1, S1) and (r2, S2), each an unadjusted reading and
// the true temperature at which it was taken.
//
// The instrument holds these values as 32-bit floats, and so does the
// program: every value read or computed is rounded to a float when it is
// stored, while each single formula is evaluated in double before its
// result is rounded. The texts written are the floats' 15-digit form.
#pragma once

struct TAdjustLine {
  float offset = 0.0f;  // A
  float slope = 1.0f;   // B
};

struct TAdjustPoint {
  float reading = 0.0f;    // unadjusted reading r
  float trueValue = 0.0f;  // true temperature S
};

enum class TAdjustRefusal {
  None,
  FlatLine,     // the stored slope B is 0: no unadjusted reading can be found
  SamePoint,    // the new point's reading equals the other point's
  SameTrue,     // both true values are equal: the new line would be flat
  OutOfRange,   // a value is not finite or leaves the float range
};

struct TAdjustResult {
  TAdjustRefusal refusal = TAdjustRefusal::None;
  TAdjustPoint point;  // the new point (r, S)
  TAdjustLine line;    // the new line through it and the other point
};

// The adjustment at one point: `measured` is the channel's current
// (adjusted) reading under `stored`, `trueValue` the reference entered for
// it, `other` the point that stays. `newIsFirst` tells whether the new point
// is T1 (the formulas take T1 first, T2 second).
TAdjustResult AdjustAt(const TAdjustLine& stored, float measured, float trueValue, const TAdjustPoint& other,
                       bool newIsFirst);
