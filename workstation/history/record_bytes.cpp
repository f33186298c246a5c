// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_bytes.h"

#include <QHash>
#include <QRegularExpression>
#include <array>
#include <cctype>
#include <cmath>

#include "instrument/archive_record.h"
#include "instrument/sensor_names.h"
#include "platform/cp1251.h"

namespace History {

namespace {

const QString kOff = QStringLiteral("---");
const QString kError = QStringLiteral("ошибка");

// Splits the trimmed text at `separator` into exactly three integers, each 0..255: "05.03.24" with
// '.' gives 5, 3 and 24, while "5.3" or "5.3.256" fails. The outputs may already be written when
// false is returned.
bool TwoNumbers3(const QString& text, QChar separator, int* a, int* b, int* c) {
  const QStringList parts = text.trimmed().split(separator);
  if (parts.size() != 3) return false;
  bool ok[3] = {};
  *a = parts[0].toInt(&ok[0]);
  *b = parts[1].toInt(&ok[1]);
  *c = parts[2].toInt(&ok[2]);
  return ok[0] && ok[1] && ok[2] && *a >= 0 && *a <= 255 && *b >= 0 && *b <= 255 && *c >= 0 && *c <= 255;
}

// Each name of a table with its first code.
template <typename TName>
QHash<QString, int> CodesOf(int count, TName name) {
  QHash<QString, int> codes;
  // Walking the codes downward makes the lowest code win when several share a name: if codes 3 and
  // 7 share a name, 7 goes in first and 3 then replaces it.
  for (int k = count - 1; k >= 0; --k) codes.insert(name(k), k);
  return codes;
}

// The sensor code a sensor cell names: the first code of that name, or the
// number of "код N".
bool SensorCode(const QString& cell, int* code) {
  // Built once, on first use. A name found in the table is taken before the "код N" form is tried.
  static const QHash<QString, int> codes = CodesOf(SensorNames::kCount, SensorNames::Name);
  if (const auto known = codes.constFind(cell); known != codes.cend()) return *code = known.value(), true;
  // One to three digits only, so "код 1000" never matches, and "код 300" matches but fails the
  // range check below.
  static const QRegularExpression numbered(QStringLiteral("^код (\\d{1,3})$"));
  const auto match = numbered.match(cell);
  if (!match.hasMatch()) return false;
  *code = match.captured(1).toInt();
  return *code <= 255;
}

// The channel of cells reading, sensor, number.
bool Channel(const QString& reading, const QString& sensor, const QString& number, Archive::TChannelEntry* ch) {
  *ch = {};
  // An off channel keeps only its state, and its row is accepted only when the sensor and number
  // cells read "---" too.
  if (reading == kOff) {
    ch->state = 0x80;
    return sensor == kOff && number == kOff;
  }
  bool ok = false;
  ch->sensorNumber = number.toInt(&ok);
  // Number and sensor are checked before the reading, so even an error reading needs a known
  // sensor and a number in 0..255.
  if (!ok || ch->sensorNumber < 0 || ch->sensorNumber > 255 || !SensorCode(sensor, &ch->sensorCode)) return false;
  // An error reading keeps a zero value and no unit.
  if (reading == kError) {
    ch->state = 0x10;
    return true;
  }
  // "23.5000 °C": the value, then the unit's name when it has one.
  const qsizetype blank = reading.indexOf(QLatin1Char(' '));
  const QString value = blank < 0 ? reading : reading.left(blank);
  int unit = 0x0F;  // a unit beyond the table shows none
  // A unit text missing from the table rejects the row; a reading with no blank keeps 0x0F.
  if (blank >= 0) {
    static const QHash<QString, int> units = CodesOf(UnitNames::kCount, UnitNames::Name);
    const auto known = units.constFind(reading.mid(blank + 1));
    if (known == units.cend()) return false;
    unit = known.value();
  }
  // The unit code becomes the whole state. A value that does not parse, or parses to infinity or
  // NaN, rejects the row.
  ch->value = value.toFloat(&ok);
  ch->state = unit;
  return ok && std::isfinite(ch->value);
}

}  // namespace

// Bytes of exactly the record size pass unchanged. Twice that size is decoded only when every byte
// is a hex digit, so a single blank or other character gives an empty result.
QByteArray RecordBytes(const QByteArray& given) {
  if (given.size() == Param::kArchiveRecordSize) return given;
  if (given.size() != 2 * Param::kArchiveRecordSize) return {};
  for (const char c : given)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return QByteArray::fromHex(given);
}

uint16_t RecordCrc(const QByteArray& bytes) {
  uint16_t crc = 0xFFFF;
  // At most the first 30 bytes are summed, since bytes 30 and 31 hold the CRC itself; shorter
  // input is summed as far as it goes.
  for (int i = 0; i < 30 && i < bytes.size(); ++i) {
    crc ^= static_cast<uint8_t>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

bool CrcMatches(const QByteArray& bytes) {
  if (bytes.size() != Param::kArchiveRecordSize) return false;
  // The stored CRC is little-endian: byte 30 is its low byte and byte 31 its high byte.
  const uint16_t stored = static_cast<uint16_t>(static_cast<uint8_t>(bytes[30]) | static_cast<uint8_t>(bytes[31]) << 8);
  return stored == RecordCrc(bytes);
}

bool IsBlank(const QByteArray& bytes) {
  static const QByteArray blank = QByteArray::fromHex(Archive::BlankRecordHex());
  return bytes == blank;
}

bool RebuildFromCells(const QStringList& cells, QByteArray* bytes, int* position, QString* why) {
  // Cells beyond the archive's columns are ignored.
  if (cells.size() < Archive::kColumns) return *why = QStringLiteral("в строке меньше 11 ячеек"), false;
  bool ok = false;
  *position = cells[0].toInt(&ok);
  if (!ok || *position < 1 || *position > Param::kArchiveRecords)
    return *why = QStringLiteral("«%1» — не номер записи").arg(cells[0]), false;
  Archive::TRecord record;
  // The date is cell 3 and the time cell 4. Each part only has to lie in 0..255; no calendar check
  // is made.
  if (!TwoNumbers3(cells[3], QLatin1Char('.'), &record.day, &record.month, &record.year))
    return *why = QStringLiteral("«%1» — не дата записи").arg(cells[3]), false;
  if (!TwoNumbers3(cells[4], QLatin1Char(':'), &record.hour, &record.minute, &record.second))
    return *why = QStringLiteral("«%1» — не время записи").arg(cells[4]), false;
  // The object name is converted to CP1251 and cut to its first 10 bytes.
  record.objectName = ToCp1251(cells[2]).left(10);
  for (int c = 0; c < 2; ++c) {
    // Channel c reads cells 5+3c to 7+3c: cells 5, 6 and 7 for the first channel, 8, 9 and 10 for
    // the second.
    if (!Channel(cells[5 + 3 * c], cells[6 + 3 * c], cells[7 + 3 * c], &record.channels[static_cast<std::size_t>(c)]))
      return *why = QStringLiteral("не распознаны ячейки канала %1").arg(c + 1), false;
  }
  QByteArray rebuilt = Archive::Encode(record);
  // The CRC is computed over the encoded bytes and stored low byte first, so CrcMatches() holds
  // for every rebuilt record.
  const uint16_t crc = RecordCrc(rebuilt);
  rebuilt[30] = static_cast<char>(crc & 0xFF);
  rebuilt[31] = static_cast<char>(crc >> 8);
  *bytes = rebuilt;
  return true;
}

QByteArray ShownKey(const QByteArray& bytes) {
  // RebuildFromCells(Archive::Cells(record)) without the texts: each field
  // as its cell shows it, read back.
  static const std::array<int, 256> sensorShown = [] {
    std::array<int, 256> shown{};
    const QHash<QString, int> codes = CodesOf(SensorNames::kCount, SensorNames::Name);
    // A code maps to the first code of its name, or to itself when its name is not in the table,
    // just as SensorCode() reads the cell back.
    for (int k = 0; k < 256; ++k) shown[static_cast<std::size_t>(k)] = codes.value(SensorNames::Name(k), k);
    return shown;
  }();
  static const std::array<int, 16> unitShown = [] {
    std::array<int, 16> shown{};
    const QHash<QString, int> units = CodesOf(UnitNames::kCount, UnitNames::Name);
    for (int u = 0; u < 16; ++u) {
      const QString name = UnitNames::Name(u);
      // A unit with no name shows nothing, so it maps to 0x0F, as Channel() builds a reading that
      // has no unit.
      shown[static_cast<std::size_t>(u)] = name.isEmpty() ? 0x0F : units.value(name, u);
    }
    return shown;
  }();
  Archive::TRecord record;
  // The record is decoded from its hex text; a record that does not decode gives an empty key.
  if (!Archive::Decode(bytes.toHex(), &record)) return {};
  for (Archive::TChannelEntry& ch : record.channels) {
    switch (Archive::ReadingOf(ch)) {
      case Archive::TReading::Off: ch = {0, 0, 0x80, 0}; break;
      case Archive::TReading::Error:
        ch.state = 0x10;
        ch.value = 0;
        ch.sensorCode = sensorShown[static_cast<std::size_t>(ch.sensorCode & 0xFF)];
        break;
      case Archive::TReading::Value:
        ch.state = unitShown[static_cast<std::size_t>(ch.Unit())];
        // The value goes through its shown text, so only the four decimals a cell keeps survive:
        // 23.45678 becomes 23.4568.
        ch.value = Archive::ValueText(ch).toFloat();
        ch.sensorCode = sensorShown[static_cast<std::size_t>(ch.sensorCode & 0xFF)];
        break;
    }
  }
  static const std::array<char, 256> byteShown = [] {
    std::array<char, 256> shown{};
    for (int b = 0; b < 256; ++b) {
      // Each byte goes through CP1251 and back; a byte that does not come back as a single byte
      // becomes '?'.
      const QByteArray back = ToCp1251(FromCp1251(QByteArray(1, static_cast<char>(b))));
      shown[static_cast<std::size_t>(b)] = back.size() == 1 ? back[0] : '?';
    }
    return shown;
  }();
  for (char& c : record.objectName) c = byteShown[static_cast<uint8_t>(c)];
  record.crc = 0;
  return Archive::Encode(record);
}

}  // namespace History
