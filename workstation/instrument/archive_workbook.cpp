// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_workbook.h"

#include <array>

#include "archive_record.h"

namespace Archive {

namespace {

constexpr std::array<double, kColumns> kWidths = {5, 15, 10, 10, 10, 10, 15, 10, 10, 15, 10};
constexpr int kFirstRow = 3;  // the header's row on the sheet

// `value` gives an empty cell for a row shorter than eleven, and cells past the eleventh are never
// read.
void LayRow(TSpreadsheet& sheet, int row, const QStringList& cells) {
  for (int c = 0; c < kColumns; ++c) sheet.SetCellText(row, c + 1, cells.value(c));
}

}  // namespace

QString WorkbookTitle() { return QStringLiteral("Архив ВКС-4250 от "); }

void LayWorkbook(TSpreadsheet& sheet, const QStringList& header, const QList<QStringList>& rows, const QDate& date) {
  // The header counts as a row: two data rows make three, and the borders span rows 3 to 5.
  const int tableRows = static_cast<int>(rows.size()) + 1;
  // The new workbook comes first, so the formatting below lands on it and not on a previous one.
  sheet.NewWorkbook();
  for (int c = 0; c < kColumns; ++c) sheet.SetColumnWidth(c + 1, kWidths[static_cast<std::size_t>(c)]);
  sheet.SetColumnsAlignment(THorizontalAlignment::Left);
  sheet.SetColumnAlignment(1, THorizontalAlignment::Centre);
  sheet.SetColumnBold(1);
  sheet.SetRowAlignment(kFirstRow, THorizontalAlignment::Centre, TVerticalAlignment::Centre);
  sheet.SetRowHeight(kFirstRow, 20);
  sheet.SetRowBold(kFirstRow);
  sheet.SetBorders(kFirstRow, 1, kFirstRow + tableRows - 1, kColumns);
  // The title goes in row 1, column 2, above the table, with its date as dd.MM.yyyy.
  sheet.SetCellText(1, 2, WorkbookTitle() + date.toString(QStringLiteral("dd.MM.yyyy")));
  sheet.SetCellFontSize(1, 2, 20);
  LayRow(sheet, kFirstRow, header);
  for (int r = 0; r < rows.size(); ++r) LayRow(sheet, kFirstRow + 1 + r, rows[r]);
}

}  // namespace Archive
