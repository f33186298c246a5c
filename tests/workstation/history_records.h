// SPDX-License-Identifier: GPL-3.0-or-later
// Archive records for the history that window tests fill themselves: one
// object's record at a time with channel 1 reading a value in °C (a Pt100,
// code 3, number 5) and channel 2 off, its CRC right.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include "history/record_bytes.h"
#include "instrument/archive_record.h"

inline QByteArray HistoryRecord(const QDateTime& time, float value, const QByteArray& object = "OVEN-1") {
  Archive::TRecord r;
  r.channels[0] = {3, 5, 0x02, value};
  r.channels[1] = {0, 0, 0x80, 0};
  r.day = time.date().day();
  r.month = time.date().month();
  r.year = time.date().year() - 2000;
  r.hour = time.time().hour();
  r.minute = time.time().minute();
  r.second = time.time().second();
  r.objectName = object;
  r.crc = History::RecordCrc(Archive::Encode(r));
  return Archive::Encode(r);
}
