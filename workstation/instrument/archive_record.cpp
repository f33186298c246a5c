// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_record.h"

#include <cmath>

#include "answer_data.h"
#include "le_float.h"
#include "platform/cp1251.h"
#include "sensor_names.h"

namespace Archive {

namespace {

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The fixed notation of the table: four decimals, at most ten significant
// digits before a value turns to the exponent form.
QString FixedValue(double value) {
  // 23.5 becomes "23.5000"; from 1e10 up the value switches to exponent form with nine decimals,
  // 1.5e10 giving "1.500000000E+10".
  if (std::fabs(value) >= 1e10) return QString::number(value, 'E', 9);
  return QString::number(value, 'f', 4);
}

QString SensorCell(const TChannelEntry& channel) {
  if (channel.Off()) return QStringLiteral("---");
  const QString name = SensorNames::Name(channel.sensorCode);
  // A code without a name shows as "код 25" rather than an empty cell.
  return name.isEmpty() ? QStringLiteral("код %1").arg(channel.sensorCode) : name;
}

}  // namespace

bool Decode(const QByteArray& answer, TRecord* record) {
  QByteArray bytes;
  // Exactly 64 digits are required, so a longer answer that HexBlockAnswer alone would take is
  // refused here.
  if (answer.size() != 2 * Param::kArchiveRecordSize || !HexBlockAnswer(answer, Param::kArchiveRecordSize, &bytes))
    return false;
  // Read as unsigned, so a byte 0x80 gives 128 and not -128, and the state's high-nibble test
  // works.
  const auto byte = [&bytes](int offset) { return static_cast<int>(static_cast<uint8_t>(bytes[offset])); };
  for (int c = 0; c < 2; ++c) {
    TChannelEntry& ch = record->channels[static_cast<std::size_t>(c)];
    ch.sensorNumber = byte(0 + c);
    ch.sensorCode = byte(2 + c);
    ch.state = byte(4 + c);
    // Channel values lie at offsets 6 and 10, four bytes each.
    ch.value = ReadLeFloat(bytes.constData() + 6 + 4 * c);
  }
  record->day = byte(14);
  record->month = byte(15);
  record->year = byte(16);
  record->hour = byte(17);
  record->minute = byte(18);
  record->second = byte(19);
  const QByteArray name = bytes.mid(20, 10);
  // The name ends at the first zero byte, or takes all ten bytes when there is none.
  const qsizetype zero = name.indexOf('\0');
  record->objectName = zero < 0 ? name : name.left(zero);
  // Low byte first: bytes 0x34, 0x12 give 0x1234.
  record->crc = static_cast<uint16_t>(byte(30) | byte(31) << 8);
  return true;
}

QByteArray Encode(const TRecord& record) {
  // Zero-filled, so a name shorter than ten bytes leaves zeros after it for Decode to stop at;
  // each field keeps only its low eight bits.
  QByteArray bytes(Param::kArchiveRecordSize, '\0');
  for (int c = 0; c < 2; ++c) {
    const TChannelEntry& ch = record.channels[static_cast<std::size_t>(c)];
    bytes[0 + c] = static_cast<char>(ch.sensorNumber);
    bytes[2 + c] = static_cast<char>(ch.sensorCode);
    bytes[4 + c] = static_cast<char>(ch.state);
    WriteLeFloat(bytes.data() + 6 + 4 * c, ch.value);
  }
  const int stamp[] = {record.day, record.month, record.year, record.hour, record.minute, record.second};
  for (int k = 0; k < 6; ++k) bytes[14 + k] = static_cast<char>(stamp[k]);
  // A longer name is cut to ten bytes, which Decode then reads back whole.
  for (int k = 0; k < 10 && k < record.objectName.size(); ++k) bytes[20 + k] = record.objectName[k];
  bytes[30] = static_cast<char>(record.crc & 0xFF);
  bytes[31] = static_cast<char>(record.crc >> 8);
  return bytes;
}

TReading ReadingOf(const TChannelEntry& channel) {
  if (channel.Off()) return TReading::Off;
  // Off is tested first, so an off channel shows "---" whatever its value bytes hold.
  if (!channel.Valid() || !std::isfinite(channel.value)) return TReading::Error;
  return TReading::Value;
}

QString ValueText(const TChannelEntry& channel) {
  return ReadingOf(channel) == TReading::Value ? FixedValue(static_cast<double>(channel.value)) : QString();
}

QString ReadingCell(const TChannelEntry& channel) {
  switch (ReadingOf(channel)) {
    case TReading::Off: return QStringLiteral("---");
    case TReading::Error: return QStringLiteral("ошибка");
    case TReading::Value: break;
  }
  const QString value = ValueText(channel);
  const QString unit = UnitNames::Name(channel.Unit());
  // A unit code without a name leaves the bare value.
  return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

QDateTime Timestamp(const TRecord& record) {
  // Year byte 8 gives 2008; a month of 13 or a day of 0 makes the date invalid and the result an
  // invalid QDateTime.
  const QDate date(2000 + record.year, record.month, record.day);
  const QTime time(record.hour, record.minute, record.second);
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::UTC);
}

QString ObjectName(const TRecord& record) { return FromCp1251(record.objectName); }

QStringList Cells(int n, const TRecord& record) {
  QStringList cells;
  cells.reserve(kColumns);
  // Record 37 gives "Стр. 2 зап. 5": (37 - 1) / 32 + 1 = 2 and (37 - 1) % 32 + 1 = 5; the date
  // cell keeps its trailing blank.
  cells << QString::number(n) << QStringLiteral("Стр. %1 зап. %2").arg(PageOf(n)).arg(PlaceInPage(n))
        << ObjectName(record)
        << TwoDigits(record.day) + '.' + TwoDigits(record.month) + '.' + TwoDigits(record.year) + ' '
        << TwoDigits(record.hour) + ':' + TwoDigits(record.minute) + ':' + TwoDigits(record.second);
  // Three cells per channel, giving 5 + 2 * 3 = 11, the count kColumns states.
  for (const TChannelEntry& ch : record.channels) {
    cells << ReadingCell(ch) << SensorCell(ch)
          << (ch.Off() ? QStringLiteral("---") : QString::number(ch.sensorNumber));
  }
  return cells;
}

QStringList Headers() {
  return {QStringLiteral("№"),       QStringLiteral("Запись"), QStringLiteral("Объект"),    QStringLiteral("Дата"),
          QStringLiteral("Время"),   QStringLiteral("КАНАЛ 1"), QStringLiteral("Датчик"),   QStringLiteral("№ датчика"),
          QStringLiteral("КАНАЛ 2"), QStringLiteral("Датчик"), QStringLiteral("№ датчика")};
}

const std::array<int, kColumns>& ColumnWidths() {
  // Built once; the reference stays valid for the program's life.
  static const std::array<int, kColumns> widths = {50, 100, 100, 75, 75, 100, 100, 100, 100, 100, 100};
  return widths;
}

QByteArray BlankRecordHex() {
  // Written as given, never built from a TRecord.
  return QByteArrayLiteral("00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3");
}

}  // namespace Archive
