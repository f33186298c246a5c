// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurement_numbers.h"

#include <QRegularExpression>
#include <algorithm>

#include "number_format.h"

namespace {

// Digits that still fit a qint64 with room for the sign and a carry.
constexpr qsizetype kMaxDigits = 17;

// q rounded by the dropped part: above half up, exactly half to even.
qint64 RoundHalfEven(qint64 q, int firstDropped, bool restNonZero) {
  // For example, q = 12 with a dropped "5" stays 12 and q = 13 becomes 14, while a dropped "51"
  // makes either go up.
  if (firstDropped > 5 || (firstDropped == 5 && restNonZero)) return q + 1;
  if (firstDropped == 5 && (q & 1) != 0) return q + 1;
  return q;
}

}  // namespace

bool RoundReading(const QString& text, qint64* units) {
  // The program's number format decides what a number is; the decimal
  // digits are then rounded exactly, as written, not through binary floats.
  double ignored = 0;
  // ParseNumber alone decides acceptance. The second pattern only takes the trimmed text apart
  // into sign, integer digits, fraction and exponent.
  if (!ParseNumber(text, ignored)) return false;
  static const QRegularExpression parts(
      QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
  const QRegularExpressionMatch m = parts.match(text.trimmed());
  if (!m.hasMatch()) return false;
  const bool negative = m.captured(1) == QLatin1String("-");
  const QString fraction = m.captured(3);
  QString digits = m.captured(2) + fraction;
  while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
  const bool zero = digits.count(QLatin1Char('0')) == digits.size();
  bool ok = true;
  const qint64 exponent = m.captured(4).isEmpty() ? 0 : m.captured(4).toLongLong(&ok);
  // Zero returns before the exponent is checked, so "0e99999" gives 0.
  if (zero) {
    *units = 0;
    return true;
  }
  if (!ok || exponent > 1000 || exponent < -1000) return false;

  // value * 10^4 = digits * 10^scale
  const qint64 scale = exponent - fraction.size() + 4;
  qint64 result = 0;
  if (scale >= 0) {
    if (digits.size() + scale > kMaxDigits) return false;
    // For example, "1.5e2" has scale 2 − 1 + 4 = 5, so it becomes 1500000, which is 150.
    result = (digits + QString(static_cast<qsizetype>(scale), QLatin1Char('0'))).toLongLong(&ok);
    if (!ok) return false;
  } else {
    const qsizetype drop = static_cast<qsizetype>(-scale);
    const qsizetype keep = digits.size() > drop ? digits.size() - drop : 0;
    if (keep > kMaxDigits) return false;
    // When more digits are dropped than exist, zeros are padded in front. For example, "0.00015"
    // keeps 1, drops "5" and rounds to 2; "0.00005" keeps 0 and stays 0.
    const QString dropped = QString(drop > digits.size() ? drop - digits.size() : 0, QLatin1Char('0')) +
                            digits.mid(keep);
    const qint64 kept = keep == 0 ? 0 : digits.left(keep).toLongLong(&ok);
    if (!ok) return false;
    const int first = dropped.at(0).digitValue();
    bool restNonZero = false;
    for (qsizetype i = 1; i < dropped.size() && !restNonZero; ++i) restNonZero = dropped.at(i) != QLatin1Char('0');
    result = RoundHalfEven(kept, first, restNonZero);
  }
  *units = negative ? -result : result;
  return true;
}

// The sign is added separately, so -1000 gives "-0.1" even though its integer part is 0. For
// example, 205000 gives "20.5".
QString ReadingText(qint64 units) {
  const qint64 magnitude = units < 0 ? -units : units;
  QString text = QString::number(magnitude / 10000);
  if (const qint64 fraction = magnitude % 10000; fraction != 0) {
    QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    text += QLatin1Char('.') + digits;
  }
  return units < 0 ? QLatin1Char('-') + text : text;
}

void TChannelStatistics::Add(qint64 units) {
  if (count_ == 0) {
    // The first value sets both the minimum and the maximum, so neither is compared with the zero
    // defaults.
    minimum_ = maximum_ = units;
  } else {
    minimum_ = std::min(minimum_, units);
    maximum_ = std::max(maximum_, units);
  }
  ++count_;
  sum_ += units;
  current_ = units;
}

qint64 TChannelStatistics::Average() const {
  if (count_ == 0) return 0;
  // Rounding works on the magnitude, so negative means round like positive ones. For example, a
  // sum of −5 over 2 gives q = 2 and a remainder exactly half; 2 is even, so the result is −2.
  const qint64 magnitude = sum_ < 0 ? -sum_ : sum_;
  const qint64 q = magnitude / count_;
  const qint64 twice = 2 * (magnitude % count_);
  qint64 rounded = q;
  if (twice > count_ || (twice == count_ && (q & 1) != 0)) ++rounded;
  return sum_ < 0 ? -rounded : rounded;
}
