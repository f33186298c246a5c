// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's archive: up to Param::kArchiveRecords (1024) records of
// Param::kArchiveRecordSize (32) bytes in memory 1 (parameters.h),
// record n (1..1024) at address (n - 1) * 32, grouped in 32 pages of 32.
// A record read as a block answers 64 hexadecimal digits, two a byte:
//
//   offset  size  field
//   0, 1    1     sensor number of channel 1, 2
//   2, 3    1     sensor code of channel 1, 2 (SensorNames, 0..19)
//   4, 5    1     state of channel 1, 2: high nibble 8 off, 0 a valid
//                 value, any other a measurement error; low nibble the
//                 unit (UnitNames, 0..3)
//   6, 10   4     value of channel 1, 2 (single precision, low byte first)
//   14..16  1     day, month, year within the century
//   17..19  1     hour, minute, second
//   20      10    object name, Windows-1251, ended early by a zero byte
//   30      2     CRC-16 of bytes 0..29, low byte first (not tested)
//
// The table of the archive page shows a record in eleven cells; the
// spreadsheet and the command line take the same cells or the fields.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "parameters.h"

namespace Archive {

inline constexpr int kRecordsInPage = 32;
inline constexpr int kColumns = 11;

struct TChannelEntry {
  int sensorNumber = 0;
  int sensorCode = 0;
  int state = 0;
  float value = 0;

  bool Off() const { return (state >> 4) == 8; }
  bool Valid() const { return (state >> 4) == 0; }
  int Unit() const { return state & 0x0F; }
};

struct TRecord {
  std::array<TChannelEntry, 2> channels;
  int day = 0, month = 0, year = 0;  // year within the century (8 = 2008)
  int hour = 0, minute = 0, second = 0;
  QByteArray objectName;  // the bytes before the first zero, at most 10
  uint16_t crc = 0;
};

// A record from the answer to its block read: exactly 64 hexadecimal
// digits (either case). False for any other answer.
bool Decode(const QByteArray& answer, TRecord* record);
// The 32 bytes of a record (the CRC as it was read).
QByteArray Encode(const TRecord& record);

// Page and place in the page of record n, both from 1.
inline int PageOf(int n) { return (n - 1) / kRecordsInPage + 1; }
inline int PlaceInPage(int n) { return (n - 1) % kRecordsInPage + 1; }

// The eleven cells of record n in the table:
//   "№", "Запись" ("Стр. 1 зап. 5"), "Объект", "Дата" ("01.01.08 ", with its
//   trailing blank), "Время" ("00:00:00"), then for each channel its
//   reading ("23.5000 °C", "---" when off, "ошибка" on an error), its
//   sensor's name and its sensor number ("---" both when off).
// A sensor code above 19 is named by its number ("код 25"), a unit above 3
// leaves the value without a unit, a value that is no finite number reads
// "ошибка": the record is shown all the same.
QStringList Cells(int n, const TRecord& record);
// The reading of a channel as its cell shows it.
QString ReadingCell(const TChannelEntry& channel);
// What a channel's reading holds: off (state 8x), an error (any other state
// but 0x, or a value that is no finite number), or a value.
enum class TReading { Off, Error, Value };
TReading ReadingOf(const TChannelEntry& channel);
// The value in the cell's fixed notation ("23.5000"), without the unit;
// empty unless the reading holds a value.
QString ValueText(const TChannelEntry& channel);
// The record's date and time, the year in the century 2000, as the
// instrument's clock showed it: a time without zone (kept as UTC, so that no
// summer-time rule moves it). Invalid when the bytes make no calendar date
// or time of day.
QDateTime Timestamp(const TRecord& record);
// The object name as text.
QString ObjectName(const TRecord& record);

// The header row and the column widths of the table.
QStringList Headers();
const std::array<int, kColumns>& ColumnWidths();

// The 64 digits written over every record when the archive is cleared: both
// channels off, 01.01.08 00:00:00, the object "*********", its CRC.
QByteArray BlankRecordHex();

}  // namespace Archive
