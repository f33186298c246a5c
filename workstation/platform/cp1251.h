// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 is the code page of the settings, project and results files
// and of every text that crosses the exchange library's boundary; in memory
// the program keeps QString. The conversion table is the exchange library's
// own (its source is compiled into this target), so both agree byte for byte.
#pragma once

#include <QByteArray>
#include <QString>

// Characters without a Windows-1251 byte become '?'.
QByteArray ToCp1251(const QString& text);
// The byte 0x98, which has no character, becomes U+FFFD.
QString FromCp1251(const QByteArray& bytes);
