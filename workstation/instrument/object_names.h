// SPDX-License-Identifier: GPL-3.0-or-later
// The user object names as the instrument keeps them: name n (1..10) in 16
// bytes of memory 3 at address 16 * n + 16, one Windows-1251 byte a
// character, "я" stored as 0x40 (the instrument's own place for it), zero
// bytes after the last character. The instrument shows nine characters.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr int kUserObjects = 10;
inline constexpr int kObjectNameBytes = 16;
inline constexpr int kObjectNameLength = 9;

// The default name of object n: "ОБ_ПЛЗ_" followed by n - 1.
QString DefaultObjectName(int n);

// Whether every character of the name has a Windows-1251 byte.
bool ObjectNameEncodable(const QString& name);

// The 16 bytes of a name as 32 capital hexadecimal digits. The caller
// checks the length (at most 9) and the code page first.
QByteArray ObjectNameHex(const QString& name);

// A stored name from its bytes (at least 9): the first nine bytes, zero
// bytes read as blanks and 0x40 as "я", trailing blanks and control
// characters dropped.
QString DecodeObjectName(const QByteArray& bytes);
