// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_ticker.h"

#include <algorithm>
#include <cmath>

TChartTicker::TChartTicker(double increment, int minorTicks, int decimals)
    : increment_(increment), minorTicks_(minorTicks), decimals_(decimals) {}

// The result is never below the increment. Example: increment 0.0001 and a suggested step of
// 0.00002 give round(0.2) = 0, raised to 1, so the step is 0.0001.
double TChartTicker::getTickStep(const QCPRange& range) {
  const double nice = QCPAxisTicker::getTickStep(range);
  if (nice >= increment_) return nice;
  // Whole multiples of the increment, so the labels land on it.
  return increment_ * std::max(1.0, std::round(nice / increment_));
}

int TChartTicker::getSubTickCount(double tickStep) {
  // A negative count defers to the ticker's own choice for this step.
  return minorTicks_ >= 0 ? minorTicks_ : QCPAxisTicker::getSubTickCount(tickStep);
}

// The locale, format character and precision are ignored, so every label follows Label's format.
QString TChartTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
  return Label(tick, decimals_);
}

QString TChartTicker::Label(double value, int decimals) {
  // NaN and infinities pass through unformatted.
  if (!std::isfinite(value)) return QString::number(value);
  QString text = QString::number(value, 'f', decimals);
  // Zeros are trimmed only after a point, so "100" keeps its own. Example: 1234.5 with three
  // decimals gives "1234.500", then "1234.5".
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  bool negative = text.startsWith(QLatin1Char('-'));
  if (negative) text.remove(0, 1);
  // A tiny negative value, such as -0.0000001 with six decimals, trims to "-0".
  if (text == QLatin1String("0")) negative = false;  // no "-0"
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  const qsizetype integerDigits = point < 0 ? text.size() : point;
  // Spaces go in from the right, so earlier insertions never shift later positions. Example:
  // "1234567.5" becomes "1234 567.5", then "1 234 567.5".
  for (qsizetype at = integerDigits - 3; at > 0; at -= 3) text.insert(at, QChar(0x00A0));
  return negative ? QLatin1Char('-') + text : text;
}
