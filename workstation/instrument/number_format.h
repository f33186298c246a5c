// SPDX-License-Identifier: GPL-3.0-or-later
// NumberFormat: numbers the program sends, shows or parses always use "."
// as the decimal separator, whatever the system's locale.
#pragma once

#include <QString>

// The whole text as a floating-point number with "." ("12,5" is not one).
bool ParseNumber(const QString& text, double& value);
// General format with up to 15 significant digits and no trailing zeros:
// plain decimals from 0.00001 up to 15 integer digits ("0.1", "23.4568",
// "0.00005", "1.00502512562814"), the exponent form beyond them with a
// capital E, no "+" and no leading zeros ("1.5E-6", "1E15", "1E20").
QString FormatNumber(double value, int significantDigits = 15);
