// SPDX-License-Identifier: GPL-3.0-or-later
// A small reader of the .xlsx files the program writes, for tests: the zip
// container (stored or deflated parts, through zlib), the shared strings,
// the cell formats and the first sheet's columns, rows and cells. It reads
// what a spreadsheet program would show of the parts the tests look at:
// a cell's format is its own when the cell is in the file, else its row's
// when the row has one, else its column's.
//
// Header only, so that every test folder can include it; links with zlib.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstring>
#include <optional>

namespace xlsx {

struct TFormat {
  QString horizontal;  // "left", "center", ... ; empty: general
  QString vertical;    // "center", "top", ... ; empty: bottom
  bool bold = false;
  double size = 11;
  // The style of each side: left, right, top, bottom ("thin", ...; empty: none).
  QString borders[4];

  bool ThinAllRound() const {
    for (const QString& side : borders)
      if (side != QLatin1String("thin")) return false;
    return true;
  }
  bool NoBorders() const {
    for (const QString& side : borders)
      if (!side.isEmpty()) return false;
    return true;
  }
};

struct TCell {
  QString text;
  QString type;  // the t attribute: "s" shared string, "inlineStr", "str", "n" ...
  bool hasValue = false;
  int style = 0;
  bool IsText() const { return type == "s" || type == "inlineStr" || type == "str"; }
};

struct TColumn {
  int min = 0, max = 0;
  double width = 0;  // as stored: characters plus the cell's padding
  int style = 0;
};

struct TRow {
  double height = 0;  // 0: not set
  bool customHeight = false;
  bool customFormat = false;
  int style = 0;
};

struct TSheet {
  QStringList parts;   // names in the zip
  QStringList sheets;  // names of the workbook's sheets
  QList<TFormat> formats;
  QList<TColumn> columns;
  QMap<int, TRow> rows;                     // by row from 1
  QMap<QPair<int, int>, TCell> cells;       // by (row, column) from 1

  bool Has(int row, int column) const { return cells.contains({row, column}); }
  QString Text(int row, int column) const { return cells.value({row, column}).text; }
  const TColumn* Column(int column) const {
    for (const TColumn& c : columns)
      if (column >= c.min && column <= c.max) return &c;
    return nullptr;
  }
  // The width in the sheet's characters (the stored width less the padding
  // of 5 pixels of a 7-pixel digit), rounded to a hundredth.
  double ColumnWidth(int column) const {
    const TColumn* c = Column(column);
    if (c == nullptr) return 0;
    return qRound((c->width * 7 - 5) / 7 * 100) / 100.0;
  }
  // The format shown at a place: the cell's, else the row's, else the column's.
  TFormat Format(int row, int column) const {
    int style = 0;
    if (cells.contains({row, column}))
      style = cells.value({row, column}).style;
    else if (rows.contains(row) && rows.value(row).customFormat)
      style = rows.value(row).style;
    else if (const TColumn* c = Column(column))
      style = c->style;
    return style >= 0 && style < formats.size() ? formats[style] : TFormat{};
  }
  int LastRow() const { return cells.isEmpty() ? 0 : cells.lastKey().first; }
};

namespace detail {

inline std::uint32_t U32(const QByteArray& b, qsizetype at) {
  if (at < 0 || at + 4 > b.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t U16(const QByteArray& b, qsizetype at) {
  if (at < 0 || at + 2 > b.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::optional<QByteArray> Inflate(const QByteArray& data, qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (result != Z_STREAM_END || z.total_out != static_cast<uLong>(size)) return std::nullopt;
  return out;
}

// The parts of a zip file by name, from its central directory.
inline bool Unzip(const QByteArray& zip, QMap<QString, QByteArray>* parts, QString* error) {
  qsizetype end = -1;
  for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 65535; --at)
    if (U32(zip, at) == 0x06054b50) {
      end = at;
      break;
    }
  if (end < 0) return *error = "no end of the central directory", false;
  const int count = U16(zip, end + 10);
  qsizetype at = U32(zip, end + 16);
  for (int i = 0; i < count; ++i) {
    if (U32(zip, at) != 0x02014b50) return *error = "a broken central directory", false;
    const int method = U16(zip, at + 10);
    const std::uint32_t crc = U32(zip, at + 16);
    const qsizetype packed = U32(zip, at + 20);
    const qsizetype size = U32(zip, at + 24);
    const int nameLength = U16(zip, at + 28);
    const int extra = U16(zip, at + 30);
    const int comment = U16(zip, at + 32);
    const qsizetype local = U32(zip, at + 42);
    const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
    at += 46 + nameLength + extra + comment;
    if (U32(zip, local) != 0x04034b50) return *error = "a broken local header of " + name, false;
    const qsizetype data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
    if (data + packed > zip.size()) return *error = "a cut part " + name, false;
    const QByteArray raw = zip.mid(data, packed);
    std::optional<QByteArray> content;
    if (method == 0) content = raw;
    if (method == 8) content = Inflate(raw, size);
    if (!content) return *error = "an unreadable part " + name, false;
    const auto bytes = reinterpret_cast<const Bytef*>(content->constData());
    if (crc32(0, bytes, static_cast<uInt>(content->size())) != crc) return *error = "a wrong CRC of " + name, false;
    parts->insert(name, *content);
  }
  return true;
}

// "AB12" -> row 12, column 28.
inline QPair<int, int> Place(QStringView reference) {
  int column = 0, i = 0;
  while (i < reference.size() && reference[i].isLetter()) column = column * 26 + (reference[i++].toUpper().unicode() - 'A' + 1);
  return {reference.mid(i).toInt(), column};
}

// The text of a string item (<si> or <is>, the reader on its start): its
// <t> runs, each trimmed as a spreadsheet program trims it unless it keeps
// its spaces with xml:space="preserve"; phonetic runs left out.
inline QString StringItem(QXmlStreamReader& x) {
  QString text;
  while (x.readNextStartElement()) {
    if (x.name() == u"t") {
      const bool preserve = x.attributes().value("xml:space") == u"preserve";
      const QString run = x.readElementText();
      text += preserve ? run : run.trimmed();
    } else if (x.name() == u"r") {
      text += StringItem(x);  // a run of rich text: its own <t> inside
    } else {
      x.skipCurrentElement();
    }
  }
  return text;
}

}  // namespace detail

// Reads `path`; false with `error` set when it is no readable workbook.
inline bool Read(const QString& path, TSheet* sheet, QString* error) {
  using namespace detail;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return *error = "cannot open " + path, false;
  QMap<QString, QByteArray> parts;
  if (!Unzip(file.readAll(), &parts, error)) return false;
  sheet->parts = parts.keys();
  for (const char* needed : {"[Content_Types].xml", "xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"})
    if (!parts.contains(needed)) return *error = QString("no part ") + needed, false;

  {
    QXmlStreamReader x(parts["xl/workbook.xml"]);
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"sheet") sheet->sheets << x.attributes().value("name").toString();
    }
  }

  QStringList shared;
  if (parts.contains("xl/sharedStrings.xml")) {
    QXmlStreamReader x(parts["xl/sharedStrings.xml"]);
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"si") shared << StringItem(x);
    }
  }

  {
    // Fonts, borders, then the cell formats that combine them.
    QList<QPair<bool, double>> fonts;
    QList<QList<QString>> borders;
    QXmlStreamReader x(parts["xl/styles.xml"]);
    QString section;
    TFormat* xf = nullptr;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isEndElement() && (x.name() == u"fonts" || x.name() == u"borders" || x.name() == u"cellXfs")) section.clear();
      if (!x.isStartElement()) continue;
      const auto name = x.name();
      const auto a = x.attributes();
      if (name == u"fonts" || name == u"borders" || name == u"cellXfs" || name == u"cellStyleXfs") {
        section = name.toString();
      } else if (section == "fonts" && name == u"font") {
        fonts.append({false, 11});
      } else if (section == "fonts" && name == u"b" && !fonts.isEmpty()) {
        fonts.last().first = a.value("val") != u"0";
      } else if (section == "fonts" && name == u"sz" && !fonts.isEmpty()) {
        fonts.last().second = a.value("val").toDouble();
      } else if (section == "borders" && name == u"border") {
        borders.append(QList<QString>(4));
      } else if (section == "borders" && !borders.isEmpty() &&
                 (name == u"left" || name == u"right" || name == u"top" || name == u"bottom")) {
        const int side = name == u"left" ? 0 : name == u"right" ? 1 : name == u"top" ? 2 : 3;
        borders.last()[side] = a.value("style").toString();
      } else if (section == "cellXfs" && name == u"xf") {
        sheet->formats.append(TFormat{});
        xf = &sheet->formats.last();
        const int font = a.value("fontId").toInt();
        const int border = a.value("borderId").toInt();
        if (font < fonts.size()) xf->bold = fonts[font].first, xf->size = fonts[font].second;
        if (border < borders.size())
          for (int s = 0; s < 4; ++s) xf->borders[s] = borders[border][s];
      } else if (section == "cellXfs" && name == u"alignment" && xf != nullptr) {
        xf->horizontal = a.value("horizontal").toString();
        xf->vertical = a.value("vertical").toString();
      }
    }
    if (x.hasError()) return *error = "styles: " + x.errorString(), false;
  }

  QXmlStreamReader x(parts["xl/worksheets/sheet1.xml"]);
  int row = 0;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) continue;
    const auto a = x.attributes();
    if (x.name() == u"col") {
      sheet->columns.append({a.value("min").toInt(), a.value("max").toInt(), a.value("width").toDouble(),
                             a.value("style").toInt()});
    } else if (x.name() == u"row") {
      row = a.value("r").toInt();
      TRow r;
      r.height = a.value("ht").toDouble();
      r.customHeight = a.value("customHeight") == u"1";
      r.customFormat = a.value("customFormat") == u"1";
      r.style = a.value("s").toInt();
      sheet->rows.insert(row, r);
    } else if (x.name() == u"c") {
      const QPair<int, int> place = Place(a.value("r"));
      if (place.first != row) return *error = "a cell outside its row", false;
      TCell cell;
      cell.type = a.value("t").toString();
      cell.style = a.value("s").toInt();
      while (x.readNextStartElement()) {
        if (x.name() == u"v") {
          const QString v = x.readElementText();
          cell.hasValue = true;
          if (cell.type == "s") {
            const int index = v.toInt();
            if (index < 0 || index >= shared.size()) return *error = "a shared string out of range", false;
            cell.text = shared[index];
          } else {
            cell.text = v;
          }
        } else if (x.name() == u"is") {
          cell.hasValue = true;
          cell.text = StringItem(x);
        } else {
          x.skipCurrentElement();
        }
      }
      sheet->cells.insert(place, cell);
    }
  }
  if (x.hasError()) return *error = "sheet: " + x.errorString(), false;
  return true;
}

}  // namespace xlsx
