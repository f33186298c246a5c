// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of an archive workbook as this program writes it (the tool's
// --xlsx, the workstation's transfer): the zip container read with zlib,
// the shared strings and the first sheet's cells as text. Small and strict:
// sizes are checked before anything is read or inflated, and a file that is
// no such workbook gives a Russian reason, never a crash.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace History {

struct TWorkbookCells {
  // Text of each cell of the first sheet by row, then column, both from 1.
  QMap<int, QMap<int, QString>> rows;
  QString Text(int row, int column) const { return rows.value(row).value(column); }
};

bool ReadWorkbookCells(const QString& path, TWorkbookCells* cells, QString* error);

}  // namespace History
