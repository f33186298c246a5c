// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock_block.h"

#include "protocol.h"

namespace {

uint8_t Bcd(int value) { return ByteToBcd(static_cast<uint8_t>(value)); }

// A packed decimal register, or -1 when a digit is above 9.
int FromBcd(uint8_t bcd) {
  // 0x59 gives 59; 0x3A has a low digit above 9 and gives -1.
  if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return -1;
  return BcdToByte(bcd);
}

}  // namespace

QDate ClockFirstDate() { return QDate(2008, 1, 1); }
QDate ClockLastDate() { return QDate(2099, 12, 31); }

// Both ends are included: from 1 January 2008 to 31 December 2099.
bool ClockDateInRange(const QDate& date) {
  return date.isValid() && date >= ClockFirstDate() && date <= ClockLastDate();
}

QByteArray ClockBlock(const QDate& date, const QTime& time) {
  // Takes years 2000 to 2099, wider than ClockDateInRange; any other date or an invalid time gives
  // an empty block.
  if (!date.isValid() || !time.isValid() || date.year() < 2000 || date.year() > 2099) return {};
  const int year = date.year() - 2000;
  QByteArray block(kClockBlockSize, '\0');
  block[0] = static_cast<char>(0x80);
  block[2] = static_cast<char>(Bcd(time.second()));
  block[3] = static_cast<char>(Bcd(time.minute()));
  block[4] = static_cast<char>(Bcd(time.hour()));
  // The top two bits of the day register carry the year modulo 4: 2023 gives year 23, 23 % 4 = 3,
  // and so 0xC0 ORed onto the day.
  block[5] = static_cast<char>(Bcd(date.day()) | ((year % 4) << 6));
  block[6] = static_cast<char>(Bcd(date.month()) & 0x1F);
  // The register at 16 keeps the full year within the century.
  block[16] = static_cast<char>(year);
  return block;
}

TClockReading DecodeClock(const QByteArray& bytes, int yearByte) {
  TClockReading reading;
  // A short buffer gives a reading whose date and time are both invalid.
  if (bytes.size() < kClockReadSize) return reading;
  const auto reg = [&bytes](int address) { return static_cast<uint8_t>(bytes[address]); };
  const int second = FromBcd(reg(2));
  const int minute = FromBcd(reg(3));
  const int hour = FromBcd(reg(4));
  // The masks drop the year bits from the day and the upper three bits from the month before the
  // digits are checked.
  const int day = FromBcd(reg(5) & 0x3F);
  const int month = FromBcd(reg(6) & 0x1F);
  // QDate and QTime stay invalid for -1 and for values past their ranges.
  if (day >= 0 && month >= 0) reading.date = QDate(2000 + yearByte, month, day);
  if (second >= 0 && minute >= 0 && hour >= 0) reading.time = QTime(hour, minute, second);
  return reading;
}
