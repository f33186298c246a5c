#include "record_bytes.h"

#include <QRegularExpression>
#include <cctype>
#include <cmath>

#include "instrument/archive_record.h"
#include "instrument/sensor_names.h"
#include "platform/cp1251.h"

namespace History {

namespace {

const QString kOff = QStringLiteral("---");
const QString kError = QStringLiteral("ошибка");

bool TwoNumbers3(const QString& text, QChar separator, int* a, int* b, int* c) {
  const QStringList parts = text.trimmed().split(separator);
  if (parts.size() != 3) return false;
  bool ok[3] = {};
  *a = parts[0].toInt(&ok[0]);
  *b = parts[1].toInt(&ok[1]);
  *c = parts[2].toInt(&ok[2]);
  return ok[0] && ok[1] && ok[2] && *a >= 0 && *a <= 255 && *b >= 0 && *b <= 255 && *c >= 0 && *c <= 255;
}

// The sensor code a sensor cell names: the first code of that name, or the
// number of "код N".
bool SensorCode(const QString& cell, int* code) {
  for (int k = 0; k < SensorNames::kCount; ++k)
    if (SensorNames::Name(k) == cell) return *code = k, true;
  static const QRegularExpression numbered(QStringLiteral("^код (\\d{1,3})$"));
  const auto match = numbered.match(cell);
  if (!match.hasMatch()) return false;
  *code = match.captured(1).toInt();
  return *code <= 255;
}

// The channel of cells reading, sensor, number.
bool Channel(const QString& reading, const QString& sensor, const QString& number, Archive::TChannelEntry* ch) {
  *ch = {};
  if (reading == kOff) {
    ch->state = 0x80;
    return sensor == kOff && number == kOff;
  }
  bool ok = false;
  ch->sensorNumber = number.toInt(&ok);
  if (!ok || ch->sensorNumber < 0 || ch->sensorNumber > 255 || !SensorCode(sensor, &ch->sensorCode)) return false;
  if (reading == kError) {
    ch->state = 0x10;
    return true;
  }
  // "23.5000 °C": the value, then the unit's name when it has one.
  const qsizetype blank = reading.indexOf(QLatin1Char(' '));
  const QString value = blank < 0 ? reading : reading.left(blank);
  int unit = 0x0F;  // a unit beyond the table shows none
  if (blank >= 0) {
    const QString name = reading.mid(blank + 1);
    unit = -1;
    for (int u = 0; u < UnitNames::kCount && unit < 0; ++u)
      if (UnitNames::Name(u) == name) unit = u;
    if (unit < 0) return false;
  }
  ch->value = value.toFloat(&ok);
  ch->state = unit;
  return ok && std::isfinite(ch->value);
}

}  // namespace

QByteArray RecordBytes(const QByteArray& given) {
  if (given.size() == Archive::kRecordSize) return given;
  if (given.size() != 2 * Archive::kRecordSize) return {};
  for (const char c : given)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return QByteArray::fromHex(given);
}

uint16_t RecordCrc(const QByteArray& bytes) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < 30 && i < bytes.size(); ++i) {
    crc ^= static_cast<uint8_t>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

bool CrcMatches(const QByteArray& bytes) {
  if (bytes.size() != Archive::kRecordSize) return false;
  const uint16_t stored = static_cast<uint16_t>(static_cast<uint8_t>(bytes[30]) | static_cast<uint8_t>(bytes[31]) << 8);
  return stored == RecordCrc(bytes);
}

bool IsBlank(const QByteArray& bytes) {
  static const QByteArray blank = QByteArray::fromHex(Archive::BlankRecordHex());
  return bytes == blank;
}

bool RebuildFromCells(const QStringList& cells, QByteArray* bytes, int* position, QString* why) {
  if (cells.size() < Archive::kColumns) return *why = QStringLiteral("в строке меньше 11 ячеек"), false;
  bool ok = false;
  *position = cells[0].toInt(&ok);
  if (!ok || *position < 1 || *position > Archive::kRecords)
    return *why = QStringLiteral("«%1» — не номер записи").arg(cells[0]), false;
  Archive::TRecord record;
  if (!TwoNumbers3(cells[3], QLatin1Char('.'), &record.day, &record.month, &record.year))
    return *why = QStringLiteral("«%1» — не дата записи").arg(cells[3]), false;
  if (!TwoNumbers3(cells[4], QLatin1Char(':'), &record.hour, &record.minute, &record.second))
    return *why = QStringLiteral("«%1» — не время записи").arg(cells[4]), false;
  record.objectName = ToCp1251(cells[2]).left(10);
  for (int c = 0; c < 2; ++c) {
    if (!Channel(cells[5 + 3 * c], cells[6 + 3 * c], cells[7 + 3 * c], &record.channels[static_cast<std::size_t>(c)]))
      return *why = QStringLiteral("не распознаны ячейки канала %1").arg(c + 1), false;
  }
  QByteArray rebuilt = Archive::Encode(record);
  const uint16_t crc = RecordCrc(rebuilt);
  rebuilt[30] = static_cast<char>(crc & 0xFF);
  rebuilt[31] = static_cast<char>(crc >> 8);
  *bytes = rebuilt;
  return true;
}

QByteArray ShownKey(const QByteArray& bytes) {
  Archive::TRecord record;
  if (!Archive::Decode(bytes.toHex(), &record)) return {};
  QByteArray key;
  int position = 0;
  QString why;
  if (!RebuildFromCells(Archive::Cells(1, record), &key, &position, &why)) return bytes.left(30) + QByteArray(2, '\0');
  key[30] = key[31] = '\0';
  return key;
}

}  // namespace History
