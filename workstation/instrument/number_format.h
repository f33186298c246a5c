// NumberFormat: numbers the program sends, shows or parses always use "."
// as the decimal separator, whatever the system's locale.
#pragma once

#include <QString>

// The whole text as a floating-point number with "." ("12,5" is not one).
bool ParseNumber(const QString& text, double& value);
// General format with up to 15 significant digits ("0.1", "23.4568",
// "1.00502512562814").
QString FormatNumber(double value, int significantDigits = 15);
