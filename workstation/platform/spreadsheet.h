// SPDX-License-Identifier: GPL-3.0-or-later
// The workstation's spreadsheet: a workbook (spreadsheet_interface.h)
// written as an .xlsx file into a folder of the user's documents and opened
// with the desktop's default application through the opening seam
// (open_seam.h), asked from the user-interface thread.
//
// The file is written whole beside its final name and never over an
// existing file: "<name>.xlsx", else "<name> (2).xlsx", "<name> (3).xlsx"
// and so on (xlsx_workbook.h). The folder is created when missing. A
// complete file that nothing opened stays (NotOpened; FileName() says
// where).
//
// Tests and benchmarks send the files to a folder of their own with
// SetDocumentsFolder(), and can replace the spreadsheet altogether with
// InstallSpreadsheetFactory().
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "spreadsheet_interface.h"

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
