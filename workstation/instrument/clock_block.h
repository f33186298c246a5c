// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's clock registers in memory 2, addresses 0..16, as the
// program writes them (one 17-byte block) and reads them back (bytes 0..6
// as a block, byte 16 alone). Packed decimal registers; the day register
// carries (year - 2000) mod 4 in bits 6..7, the month register the weekday
// in bits 5..7, which the program writes as 0 and ignores.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

inline constexpr int kClockBlockSize = 17;
// Bytes 0..6 (control, hundredths, seconds, minutes, hours, day, month).
inline constexpr int kClockReadSize = 7;

// The dates the program accepts for the instrument's clock: the range of
// the date picker.
QDate ClockFirstDate();  // 2008-01-01
QDate ClockLastDate();   // 2099-12-31
bool ClockDateInRange(const QDate& date);

// The words for a clock read back that holds no valid date and time within
// that range, and for a computer's date outside it.
inline const QString kClockFormatWarning = QStringLiteral("Считанные дата или время имеют не верный формат");
inline const QString kSystemDateOutOfRange =
    QStringLiteral("Дата системы вне допустимого диапазона (с 01.01.2008 по 31.12.2099)");

// The 17 bytes written: 0x80 (the clock stands until 0 is written there),
// 0, seconds, minutes, hours, day with the year bits, month, nine zero
// bytes, year - 2000. Empty when the date or time is invalid or the year
// lies outside 2000..2099.
QByteArray ClockBlock(const QDate& date, const QTime& time);

// The clock read back from bytes 0..6 (at least 7 bytes) and the year
// byte. A field whose register is no packed decimal (a digit above 9), or
// that makes no calendar date or time of day, gives an invalid date or
// time; the date and the time are judged apart.
struct TClockReading {
  QDate date;
  QTime time;
};
TClockReading DecodeClock(const QByteArray& bytes, int yearByte);
