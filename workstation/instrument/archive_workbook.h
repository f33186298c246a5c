// SPDX-License-Identifier: GPL-3.0-or-later
// The archive table on a spreadsheet's sheet, as the workstation transfers
// it and the command-line tool writes it. Rows and columns counted from 1,
// R the table's rows, the header included:
//   (1, 2)                 "Архив ВКС-4250 от dd.MM.yyyy", 20 points
//   rows 3 .. R + 2        the table, each cell as text; row 3 the header,
//                          centred both ways, 20 points high, bold
//   columns 1 .. 11        widths 5, 15, 10, 10, 10, 10, 15, 10, 10, 15, 10
//                          characters; all left but column 1, centred, bold
//   the table's cells      thin borders all round
#pragma once

#include <QDate>
#include <QList>
#include <QStringList>

#include "platform/spreadsheet_interface.h"

namespace Archive {

// "Архив ВКС-4250 от ": the title's words before its date.
QString WorkbookTitle();

// Lays the table out on a new workbook of `sheet`, titled with `date`:
// `header` and each of `rows` give the eleven cells of a table row (a
// missing cell is empty, cells beyond the eleventh are left out).
void LayWorkbook(TSpreadsheet& sheet, const QStringList& header, const QList<QStringList>& rows, const QDate& date);

}  // namespace Archive
