// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook as an .xlsx file (libxlsxwriter), without windows: the
// operations of TSpreadsheet are recorded in a small sheet model, merged
// into each cell's one format when the file is written, and every cell is
// written as text.
//
// The file is written whole under a hidden temporary name beside its final
// one, put on the disk, and only then renamed into place (and the folder's
// entry put on the disk too), so that its name never shows half a file. A
// failure removes the temporary file and leaves any file of that name as it
// was. Whether an existing file of the name is replaced is the caller's
// choice (TXlsxPlacement): the command-line tool replaces the file it was
// given, the workstation never writes over another file.
#pragma once

#include <QString>
#include <memory>

#include "spreadsheet_interface.h"

enum class TXlsxPlacement {
  Replace,   // the path given; an existing file of that name is replaced
  FreeName,  // the path given when no file has it, else "<name> (2).xlsx",
             // "<name> (3).xlsx" and so on (the number before the suffix)
};

class TXlsxWorkbook : public TSpreadsheet {
 public:
  // A workbook to be written to `path` (its folder must exist).
  TXlsxWorkbook(QString path, TXlsxPlacement placement);
  ~TXlsxWorkbook() override;
  TXlsxWorkbook(const TXlsxWorkbook&) = delete;
  TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

  void NewWorkbook() override;
  void SetColumnWidth(int column, double width) override;
  void SetColumnsAlignment(THorizontalAlignment alignment) override;
  void SetColumnAlignment(int column, THorizontalAlignment alignment) override;
  void SetColumnBold(int column) override;
  void SetRowAlignment(int row, THorizontalAlignment horizontal, TVerticalAlignment vertical) override;
  void SetRowHeight(int row, double points) override;
  void SetRowBold(int row) override;
  void SetCellText(int row, int column, const QString& text) override;
  void SetCellFontSize(int row, int column, double points) override;
  void SetBorders(int top, int left, int bottom, int right) override;

  // Whether the file could be written now: a hidden file is created beside
  // it and removed at once, so that a long task learns before it begins
  // that its workbook would have nowhere to go. False with the reason in
  // ErrorText() (which the next NewWorkbook() clears).
  bool Probe();
  // Writes the workbook to its file. True when the complete file has its
  // name (FileName()); the model is then released. False, with the reason
  // in ErrorText(), after a failed operation or a failed writing, and no
  // file is left.
  bool Write();
  // Write(): a file in its place is all a workbook without a desktop hands
  // over (Shown or NotWritten).
  TShown Show() override;
  void Quit() override;

  QString FileName() const override { return fileName_; }
  // Russian text: "строка 0 вне листа", "на диске нет места", ...
  QString ErrorText() const override { return error_; }

  // The sheet as the operations left it (xlsx_workbook.cpp).
  struct TModel;

 protected:
  // Records the first failure; later operations are still recorded, but the
  // workbook will not be written. Always false.
  bool Fail(const QString& why);

 private:
  class TPartFile;

  // Creates the hidden file the workbook is written to.
  bool Reserve(TPartFile& part);
  bool Ready();
  bool Row(int row);
  bool Column(int column);
  bool Within(double value, double least, double most, const QString& what);
  // Renames the complete file at `part` into place; its final path, or
  // empty after a failure.
  QString Place(const QString& part);

  const QString path_;
  const TXlsxPlacement placement_;
  std::unique_ptr<TModel> model_;
  QString fileName_;
  QString error_;
};
