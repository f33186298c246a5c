// SPDX-License-Identifier: GPL-3.0-or-later
// The archive as CSV: one row a record, one column a field of the record,
// values without their unit (the unit has its own column).
//
//   record, page, place          n (1..1024), its page and place in the page
//   object                       the object name
//   timestamp                    "2024-03-11T08:00:00" (century 2000); empty
//                                when the record holds no valid date and time
//   ch1_state                    "ok", "off" or "error" (as the workstation
//                                shows a value, "---" or "ошибка")
//   ch1_value                    "23.5000" (4 decimals, "."); empty unless ok
//   ch1_unit                     "°C", "мВ", "Ом"; empty for an unknown unit
//   ch1_sensor_code              0..255 as stored
//   ch1_sensor                   its name; empty for a code above 19
//   ch1_sensor_number            as stored
//   ch2_...                      the same for channel 2
//
// The code, name and number of a channel that is off are written as the
// record keeps them.
#pragma once

#include <QDateTime>

#include <QByteArray>
#include <QStringList>

#include "instrument/archive_record.h"

QStringList ArchiveCsvHeader();
QStringList ArchiveCsvRow(int n, const Archive::TRecord& record);

// The CSV line of the fields in UTF-8: "," between them, a field quoted
// when it holds a comma, a quote or a line break (quotes doubled), the line
// ended by "\n".
QByteArray CsvLine(const QStringList& fields);

// A moment of the computer's clock as the files write it: the local time,
// ISO 8601 with milliseconds and the offset from UTC
// ("2026-11-01T01:59:59.633-04:00"), so that the hour an autumn clock change
// repeats is told apart.
QString LocalTimeText(const QDateTime& moment);
