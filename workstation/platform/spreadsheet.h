// A workbook of one sheet handed to the desktop's spreadsheet program. The
// program builds it through the few operations below, in the order that
// suits it, and "shows" it at the end; whatever fails on the way shows up
// as the result of Show(), which the caller turns into one message.
//
// The real one (TXlsxSpreadsheet) records the operations in a small sheet
// model and on Show() writes an .xlsx file, then opens it with the
// desktop's default application through the opening seam (open_seam.h).
// A cell of an .xlsx file carries one format, so the model merges what the
// operations said of the whole sheet's columns, of the cell's column, of its
// row and of the cell itself, property by property: the later operation
// wins, as it does when a spreadsheet program carries them out one by one.
//
//  - Rows and columns count from 1, as a spreadsheet counts them.
//  - Every cell is written as text, never as a number or a formula; an
//    empty text leaves the cell empty (with its format).
//  - Column widths are in the sheet's character units (the width of a
//    digit of the standard font), row heights in points.
//  - The file is written beside its final name under a hidden temporary
//    name and renamed into place only when it is complete, and never over
//    an existing file: "<name>.xlsx", else "<name> (2).xlsx", "<name>
//    (3).xlsx" and so on. A failure removes the temporary file.
//
// Tests and benchmarks send the files to a folder of their own with
// SetDocumentsFolder(), and can replace the spreadsheet altogether with
// InstallSpreadsheetFactory().
#pragma once

#include <QString>
#include <functional>
#include <memory>

enum class THorizontalAlignment { General, Left, Centre, Right };
enum class TVerticalAlignment { Bottom, Centre, Top };

class TSpreadsheet {
 public:
  enum class TShown {
    Shown,       // written and handed to the desktop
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
  // Writes the workbook and hands it to the desktop.
  virtual TShown Show() = 0;
  // Abandons the workbook (after a failure); a file already complete stays.
  virtual void Quit() = 0;

  // The file Show() wrote (empty when none was written).
  virtual QString FileName() const = 0;
  // What went wrong, for the program's diagnostics (empty when nothing did).
  virtual QString ErrorText() const = 0;
};

// The real spreadsheet: files named `name` + ".xlsx" in `folder`, which is
// created when missing. An empty or relative folder cannot be written to.
std::unique_ptr<TSpreadsheet> NewXlsxSpreadsheet(const QString& folder, const QString& name);

// The spreadsheet the program uses: the real one, or what the installed
// factory makes. Call from any thread.
std::unique_ptr<TSpreadsheet> NewSpreadsheet(const QString& folder, const QString& name);
using TSpreadsheetFactory = std::function<std::unique_ptr<TSpreadsheet>(const QString& folder, const QString& name)>;
// An empty factory puts the real one back.
void InstallSpreadsheetFactory(TSpreadsheetFactory factory);

// The user's documents folder, or the folder set by SetDocumentsFolder();
// empty when the system names none.
QString DocumentsFolder();
// Empty: the user's own documents folder again.
void SetDocumentsFolder(const QString& folder);
