// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp1251.h"

#include <string_view>

#include "src/cp1251.h"  // the exchange library's converter

// Goes through UTF-8 because the exchange library's converter works on byte strings; every size is
// passed explicitly, so embedded zero bytes survive both ways.
QByteArray ToCp1251(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const std::string bytes =
      linkwire::Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The reverse path: the library turns the bytes into UTF-8, which Qt then decodes.
QString FromCp1251(const QByteArray& bytes) {
  const std::string utf8 =
      linkwire::Cp1251ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
