// SPDX-License-Identifier: GPL-3.0-or-later
// The 32 bytes of an archive record as the history keeps them: taken from
// what a reading gives (bytes or hexadecimal digits), checked against their
// CRC, and rebuilt from the eleven cells of the archive table, as an archive
// workbook keeps them.
//
// A workbook shows less than the bytes hold (no CRC, nothing of a channel
// that is off but "---", no unit of an error, four decimals of a value), so
// a rebuilt record is not the record read; what it shows is the same. The
// shown key of a record is the record rebuilt from its own cells, CRC bytes
// zero: a record read and the one rebuilt from its row share it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace History {

// 32 bytes as they are, or 64 hexadecimal digits decoded; empty for
// anything else.
QByteArray RecordBytes(const QByteArray& given);
// CRC-16 of bytes 0..29 (reflected 0xA001, start 0xFFFF).
uint16_t RecordCrc(const QByteArray& bytes);
bool CrcMatches(const QByteArray& bytes);
// The clearing's blank record.
bool IsBlank(const QByteArray& bytes);

// The record a table row shows (the eleven cells of Archive::Cells), its CRC
// computed; its number from the "№" cell. False with the reason in `why`
// when the cells are no archive row.
bool RebuildFromCells(const QStringList& cells, QByteArray* bytes, int* position, QString* why);
// What a record shows, as 32 bytes (see above).
QByteArray ShownKey(const QByteArray& bytes);

}  // namespace History
