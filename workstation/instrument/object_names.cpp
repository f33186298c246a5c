// SPDX-License-Identifier: GPL-3.0-or-later
#include "object_names.h"

#include "answer_data.h"
#include "platform/cp1251.h"

namespace {

constexpr char kStoredYa = 0x40;
const QChar kYa(0x044F);  // "я", 0xFF in Windows-1251

}  // namespace

QString DefaultObjectName(int n) { return QStringLiteral("ОБ_ПЛЗ_%1").arg(n - 1); }

bool ObjectNameEncodable(const QString& name) {
  // ToCp1251 turns a character it lacks into "?": compare back.
  return FromCp1251(ToCp1251(name)) == name;
}

QByteArray ObjectNameHex(const QString& name) {
  // Starts all zero, so the bytes after the last character stay zero; characters beyond the
  // sixteenth are never copied.
  QByteArray bytes(kObjectNameBytes, '\0');
  for (qsizetype i = 0; i < name.size() && i < kObjectNameBytes; ++i)
    bytes[i] = name[i] == kYa ? kStoredYa : ToCp1251(QString(name[i])).at(0);
  return HexDigits(bytes);
}

QString DecodeObjectName(const QByteArray& bytes) {
  QString name;
  // Only the first nine bytes are read, however many arrive; a zero byte inside the name becomes a
  // blank, so later characters keep their positions.
  for (qsizetype i = 0; i < kObjectNameLength && i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\0')
      name += QLatin1Char(' ');
    else if (b == kStoredYa)
      name += kYa;
    else
      name += FromCp1251(QByteArray(1, b));
  }
  // Zero bytes became blanks above, so cutting every trailing code point at or below 0x20 removes
  // them together with any control characters.
  qsizetype end = name.size();
  while (end > 0 && name[end - 1].unicode() <= 0x20) --end;
  return name.left(end);
}
