// SPDX-License-Identifier: GPL-3.0-or-later
// A workbook of one sheet, built through the few operations below in the
// order that suits the caller and "shown" at the end: the workstation hands
// it to the desktop's spreadsheet program (spreadsheet.h), the command-line
// tool puts it into the file it was given (xlsx_workbook.h). Whatever fails
// on the way shows up as the result of Show(), which the caller turns into
// one message.
//
//  - Rows and columns count from 1, as a spreadsheet counts them.
//  - Every cell is written as text, never as a number or a formula; an
//    empty text leaves the cell empty (with its format).
//  - Column widths are in the sheet's character units (the width of a
//    digit of the standard font), row heights in points.
//  - A cell carries one format: what the operations said of the whole
//    sheet's columns, of the cell's column, of its row and of the cell
//    itself is merged property by property, the later operation winning, as
//    when a spreadsheet program carries them out one by one.
//
// QtCore only, so that a program without windows can build a workbook.
#pragma once

#include <QString>

enum class THorizontalAlignment { General, Left, Centre, Right };
enum class TVerticalAlignment { Bottom, Centre, Top };

class TSpreadsheet {
 public:
  enum class TShown {
    Shown,       // written and handed over
    NotWritten,  // no file (an operation or the writing failed)
    NotOpened,   // the file is written and complete, but nothing opened it
  };

  virtual ~TSpreadsheet() = default;

  // A new workbook of one empty sheet; forgets anything done before.
  virtual void NewWorkbook() = 0;
  virtual void SetColumnWidth(int column, double width) = 0;
  // The horizontal alignment of every column of the sheet.
  virtual void SetColumnsAlignment(THorizontalAlignment alignment) = 0;
  virtual void SetColumnAlignment(int column, THorizontalAlignment alignment) = 0;
  virtual void SetColumnBold(int column) = 0;
  virtual void SetRowAlignment(int row, THorizontalAlignment horizontal, TVerticalAlignment vertical) = 0;
  virtual void SetRowHeight(int row, double points) = 0;
  virtual void SetRowBold(int row) = 0;
  virtual void SetCellText(int row, int column, const QString& text) = 0;
  virtual void SetCellFontSize(int row, int column, double points) = 0;
  // A thin continuous line on every side of every cell of the range.
  virtual void SetBorders(int top, int left, int bottom, int right) = 0;
  // Writes the workbook and hands it over.
  virtual TShown Show() = 0;
  // Abandons the workbook (after a failure); a file already complete stays.
  virtual void Quit() = 0;

  // The file Show() wrote (empty when none was written).
  virtual QString FileName() const = 0;
  // What went wrong (empty when nothing did).
  virtual QString ErrorText() const = 0;
};
