// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_format.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

bool ParseNumber(const QString& text, double& value) {
  // Leading and trailing blanks are tolerated; nothing else but the number.
  static const QRegularExpression number(
      QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
  if (!number.match(text).hasMatch()) return false;
  bool ok = false;
  // QString::toDouble always reads the C locale's ".".
  const double v = text.trimmed().toDouble(&ok);
  if (!ok) return false;
  value = v;
  return true;
}

QString FormatNumber(double value, int significantDigits) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0) return QStringLiteral("0");
  const int digits = std::clamp(significantDigits, 1, 17);
  // The value rounded to its significant digits, as "d.ddd…e±XX": the digits
  // and the decimal exponent decide the form, so a value that rounds up to
  // 0.00001 or to 10^digits takes the form of what it rounded to.
  const QString scientific = QString::number(std::fabs(value), 'e', digits - 1);
  const qsizetype e = scientific.indexOf(QLatin1Char('e'));
  QString mantissa = scientific.left(e);
  mantissa.remove(QLatin1Char('.'));
  while (mantissa.size() > 1 && mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
  const int exponent = scientific.mid(e + 1).toInt();
  const QString sign = value < 0 ? QStringLiteral("-") : QString();

  // Plain decimals from 0.00001 up to as many integer digits as significant
  // ones; the exponent form elsewhere, "1.5E-6" or "1E20".
  if (exponent >= -5 && exponent < digits) {
    if (exponent < 0) return sign + QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + mantissa;
    const qsizetype integerDigits = exponent + 1;
    if (mantissa.size() <= integerDigits)
      return sign + mantissa + QString(integerDigits - mantissa.size(), QLatin1Char('0'));
    return sign + mantissa.left(integerDigits) + QLatin1Char('.') + mantissa.mid(integerDigits);
  }
  QString text = sign + mantissa.left(1);
  if (mantissa.size() > 1) text += QLatin1Char('.') + mantissa.mid(1);
  return text + QLatin1Char('E') + QString::number(exponent);
}
