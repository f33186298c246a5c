// SPDX-License-Identifier: GPL-3.0-or-later
#include "spreadsheet.h"

#include <QDir>
#include <QStandardPaths>
#include <mutex>
#include <utility>

#include "open_seam.h"
#include "worker.h"
#include "xlsx_workbook.h"

namespace {

// The workbook placed in a documents folder under the first free name and
// handed to the desktop.
class TDesktopSpreadsheet : public TXlsxWorkbook {
 public:
  // The file path is the cleaned folder, a slash, the name and ".xlsx": folder "/home/u/Docs/"
  // with name "Report" gives "/home/u/Docs/Report.xlsx". The raw folder is kept as well, for the
  // checks in Show().
  TDesktopSpreadsheet(QString folder, const QString& name)
      : TXlsxWorkbook(QDir::cleanPath(folder) + QLatin1Char('/') + name + QStringLiteral(".xlsx"),
                      TXlsxPlacement::FreeName),
        folder_(std::move(folder)) {}

  TShown Show() override {
    // A workbook that cannot be written makes no folder.
    if (!ErrorText().isEmpty()) return TShown::NotWritten;
    // An empty or relative folder is refused before anything is created, so no folder or file is
    // made relative to the process's current directory.
    if (folder_.isEmpty() || QDir::isRelativePath(folder_)) return NotWritten(QStringLiteral("не задана папка для файла"));
    const QString folder = QDir::cleanPath(folder_);
    // QDir::mkpath also creates missing parent folders, and it succeeds when the folder already
    // exists.
    if (!QDir().mkpath(folder)) return NotWritten(QStringLiteral("не удалось создать папку %1").arg(folder));
    // A failed Write() returns NotWritten without adding a reason here.
    if (!Write()) return TShown::NotWritten;

    // The desktop is asked from the user-interface thread, where its
    // services live.
    const QString path = FileName();
    bool opened = false;
    // The flag is captured by reference, and Synchronize returns only after the step has run. When
    // there is no user-interface thread, the step never runs and the flag stays false, so a
    // written file gives NotOpened.
    TWorker::Synchronize([&opened, path] { opened = OpenDocument(path); });
    if (!opened) {
      Fail(QStringLiteral("ни одна программа не открыла %1").arg(path));
      return TShown::NotOpened;
    }
    return TShown::Shown;
  }

 private:
  // Records the reason through Fail, then reports that nothing was written.
  TShown NotWritten(const QString& why) {
    Fail(why);
    return TShown::NotWritten;
  }

  const QString folder_;
};

// One lock guards both the installed factory and the documents-folder override.
std::mutex g_mutex;
TSpreadsheetFactory g_factory;
QString g_documents;

}  // namespace

std::unique_ptr<TSpreadsheet> NewXlsxSpreadsheet(const QString& folder, const QString& name) {
  return std::make_unique<TDesktopSpreadsheet>(folder, name);
}

std::unique_ptr<TSpreadsheet> NewSpreadsheet(const QString& folder, const QString& name) {
  TSpreadsheetFactory factory;
  {
    std::lock_guard lock(g_mutex);
    // The factory is copied under the lock and called after it is released, so a factory that
    // itself reaches these functions does not block on the non-recursive mutex.
    factory = g_factory;
  }
  // An empty std::function is false, so the real spreadsheet is made.
  return factory ? factory(folder, name) : NewXlsxSpreadsheet(folder, name);
}

void InstallSpreadsheetFactory(TSpreadsheetFactory factory) {
  std::lock_guard lock(g_mutex);
  g_factory = std::move(factory);
}

QString DocumentsFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_documents.isEmpty()) return g_documents;
  }
  // Without an override, the system location is asked outside the lock, and it may be empty.
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void SetDocumentsFolder(const QString& folder) {
  std::lock_guard lock(g_mutex);
  g_documents = folder;
}
