// Checks of the instrument's answers beyond its own error answers: a value
// of a byte or word parameter must be a whole decimal number, a block must
// be hexadecimal, two digits a byte. An answer that fails them is a device
// failure of its step.
#pragma once

#include <QByteArray>

// The whole answer as a decimal integer with an optional "-" ("12", "-3");
// false for fractions, exponents, blanks, a "+" or more than nine digits.
bool WholeNumberAnswer(const QByteArray& answer, int* value);

// The first `count` bytes of a block answer. False when the answer holds
// anything but hexadecimal digits (either case) or fewer than 2 * count of
// them; bytes beyond `count` are not used.
bool HexBlockAnswer(const QByteArray& answer, int count, QByteArray* bytes);

// Bytes as the instrument takes a block: two capital hexadecimal digits each.
QByteArray HexDigits(const QByteArray& bytes);
