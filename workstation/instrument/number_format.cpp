#include "number_format.h"

#include <QRegularExpression>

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
  QString s = QString::number(value, 'g', significantDigits);
  // The general format writes exponents as "1E20", without "+" or zeros.
  const qsizetype e = s.indexOf('e');
  if (e >= 0) {
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    const bool negative = exponent.startsWith('-');
    exponent.remove(0, (exponent.startsWith('-') || exponent.startsWith('+')) ? 1 : 0);
    while (exponent.size() > 1 && exponent.startsWith('0')) exponent.remove(0, 1);
    s = mantissa + 'E' + (negative ? "-" : "") + exponent;
  }
  return s;
}
