// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the instrument's answers beyond its own error answers: a value
// of a byte or word parameter must be a whole decimal number, a block must
// be hexadecimal, two digits a byte. An answer that fails them is a device
// failure of its step.
#pragma once

#include <QByteArray>
#include <QString>

// The whole answer as a decimal integer with an optional "-" ("12", "-3");
// false for fractions, exponents, blanks, a "+" or more than nine digits.
bool WholeNumberAnswer(const QByteArray& answer, int* value);

// The device number's answer (read as TAnswerKind::Unbounded): a whole
// number from 1 to 65535, a range that passes the ±10000 every other answer
// is held to. Empty when it is one; otherwise why not, for the device error
// box (kBadAnswerFormat, kValueOutOfLimits).
QString DeviceNumberAnswer(const QByteArray& answer, int* value);

// The first `count` bytes of a block answer. False when the answer holds
// anything but hexadecimal digits (either case) or fewer than 2 * count of
// them; bytes beyond `count` are not used.
bool HexBlockAnswer(const QByteArray& answer, int count, QByteArray* bytes);

// Bytes as the instrument takes a block: two capital hexadecimal digits each.
QByteArray HexDigits(const QByteArray& bytes);
