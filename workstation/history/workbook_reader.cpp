// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook_reader.h"

#include <zlib.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cstdint>

namespace History {

namespace {

// A larger file is refused before it is read whole into memory.
constexpr qint64 kMostFile = 512LL << 20;  // a workbook of a million rows is far less
constexpr qint64 kMostPart = 1LL << 30;    // an inflated part

// Values are read little-endian. An offset outside the buffer reads as 0, which then fails the
// signature checks instead of reading past the end.
uint32_t U32(const QByteArray& b, qint64 at) {
  if (at < 0 || at + 4 > b.size()) return 0;
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const QByteArray& b, qint64 at) {
  if (at < 0 || at + 2 > b.size()) return 0;
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Inflates raw deflate data (negative window bits, no zlib header), as zip stores it. It succeeds
// only when the stream ends and exactly the declared size comes out, so a wrong size in the
// directory fails.
bool Inflate(const char* data, qint64 packed, qint64 size, QByteArray* out) {
  out->resize(size);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(packed);
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(size);
  const int result = inflate(&z, Z_FINISH);
  const uLong produced = z.total_out;
  inflateEnd(&z);
  return result == Z_STREAM_END && produced == static_cast<uLong>(size);
}

// The named parts of a zip file, from its central directory.
bool Unzip(const QByteArray& zip, const QStringList& wanted, QMap<QString, QByteArray>* parts, QString* why) {
  qint64 end = -1;
  // The end-of-central-directory record is at least 22 bytes long and may be followed by a comment
  // of up to 65535 bytes, so only that stretch is scanned, from the end backward.
  for (qint64 at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 65535; --at)
    if (U32(zip, at) == 0x06054b50) {
      end = at;
      break;
    }
  if (end < 0) return *why = QStringLiteral("это не файл .xlsx (не архив zip)"), false;
  // The end record holds the entry count at offset 10 and the directory's start at offset 16.
  const int count = U16(zip, end + 10);
  qint64 at = U32(zip, end + 16);
  for (int i = 0; i < count; ++i) {
    if (at < 0 || at + 46 > zip.size() || U32(zip, at) != 0x02014b50)
      return *why = QStringLiteral("повреждён каталог архива zip"), false;
    const int method = U16(zip, at + 10);
    const uint32_t crc = U32(zip, at + 16);
    const qint64 packed = U32(zip, at + 20);
    const qint64 size = U32(zip, at + 24);
    const int nameLength = U16(zip, at + 28);
    const qint64 local = U32(zip, at + 42);
    const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
    // Moves past the fixed 46-byte header, the name, the extra field and the comment to the next
    // entry; parts that are not wanted are skipped without being unpacked.
    at += 46 + nameLength + U16(zip, at + 30) + U16(zip, at + 32);
    if (!wanted.contains(name)) continue;
    if (local + 30 > zip.size() || U32(zip, local) != 0x04034b50)
      return *why = QStringLiteral("повреждена часть %1").arg(name), false;
    // The local header's own name and extra lengths can differ from the directory's, so the data's
    // start is taken from the local header.
    const qint64 data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
    if (packed < 0 || data + packed > zip.size() || size > kMostPart)
      return *why = QStringLiteral("повреждена часть %1").arg(name), false;
    QByteArray content;
    // Stored data (method 0) is taken as it is when both sizes agree; any other case must be
    // deflate (method 8).
    if (method == 0 && packed == size)
      content = zip.mid(data, packed);
    else if (method != 8 || !Inflate(zip.constData() + data, packed, size, &content))
      return *why = QStringLiteral("не читается часть %1").arg(name), false;
    if (crc32(0, reinterpret_cast<const Bytef*>(content.constData()), static_cast<uInt>(content.size())) != crc)
      return *why = QStringLiteral("неверная контрольная сумма части %1").arg(name), false;
    parts->insert(name, content);
  }
  // A wanted part that is missing is no failure here; the caller checks for it.
  return true;
}

// The text of a string item (<si> or <is>, the reader on its start).
QString StringItem(QXmlStreamReader& x) {
  QString text;
  // Joins the text of <t> elements and of nested <r> runs, skipping every other child.
  while (x.readNextStartElement()) {
    if (x.name() == u"t")
      text += x.readElementText();
    else if (x.name() == u"r")
      text += StringItem(x);
    else
      x.skipCurrentElement();
  }
  return text;
}

// "AB12" -> row 12, column 28; 0 for anything else.
QPair<int, int> Place(QStringView reference) {
  int column = 0;
  qsizetype i = 0;
  // Letters count in base 26 with A as 1: "AB" gives 1×26+2 = 28. The cap stops a long run of
  // letters from overflowing, and a lowercase letter ends the column.
  while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z' && column < 100000)
    column = column * 26 + (reference[i++].unicode() - 'A' + 1);
  bool ok = false;
  const int row = reference.mid(i).toInt(&ok);
  // A reference with no digits, or with anything after them, gives 0 and 0, and the cell is
  // dropped.
  return ok ? QPair<int, int>{row, column} : QPair<int, int>{0, 0};
}

}  // namespace

bool ReadWorkbookCells(const QString& path, TWorkbookCells* cells, QString* error) {
  cells->rows.clear();
  const auto fail = [&](const QString& why) {
    *error = QStringLiteral("Файл %1 не прочитан: %2").arg(path, why);
    return false;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  if (file.size() > kMostFile) return fail(QStringLiteral("файл слишком велик"));
  const QByteArray zip = file.readAll();
  const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
  const QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
  QMap<QString, QByteArray> parts;
  QString why;
  if (!Unzip(zip, {sheetPart, sharedPart}, &parts, &why)) return fail(why);
  if (!parts.contains(sheetPart)) return fail(QStringLiteral("в книге нет листа"));

  QStringList shared;
  {
    // A missing shared-strings part reads as empty, and its parse error is then ignored.
    QXmlStreamReader x(parts.value(sharedPart));
    while (!x.atEnd()) {
      x.readNext();
      // Each <si> item adds one entry, so the list index matches the index a cell refers to.
      if (x.isStartElement() && x.name() == u"si") shared << StringItem(x);
    }
    if (x.hasError() && !parts.value(sharedPart).isEmpty()) return fail(QStringLiteral("повреждены строки книги"));
  }
  QXmlStreamReader x(parts.value(sheetPart));
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement() || x.name() != u"c") continue;
    const QPair<int, int> place = Place(x.attributes().value(QStringLiteral("r")));
    const QString type = x.attributes().value(QStringLiteral("t")).toString();
    QString text;
    while (x.readNextStartElement()) {
      if (x.name() == u"v") {
        const QString v = x.readElementText();
        // For t="s" the value is an index into the shared strings; any other value is kept as
        // written, and an inline <is> string is read in full.
        if (type == QLatin1String("s")) {
          bool ok = false;
          const int index = v.toInt(&ok);
          if (!ok || index < 0 || index >= shared.size()) return fail(QStringLiteral("ссылка на строку вне книги"));
          text = shared[index];
        } else {
          text = v;
        }
      } else if (x.name() == u"is") {
        text = StringItem(x);
      } else {
        x.skipCurrentElement();
      }
    }
    // A later cell at the same place overwrites an earlier one.
    if (place.first > 0 && place.second > 0) cells->rows[place.first][place.second] = text;
  }
  if (x.hasError()) return fail(QStringLiteral("повреждён лист книги"));
  return true;
}

}  // namespace History
