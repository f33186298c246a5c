// SPDX-License-Identifier: GPL-3.0-or-later
// The archive table into a spreadsheet: the worker TExceling copies the
// whole table (header row included) in one hand-over, lays it out on a new
// sheet (instrument/archive_workbook.h) and hands the workbook to the
// desktop's spreadsheet program. It talks to no instrument and locks no
// exchange controls: it disables only its own three buttons, and may run
// beside the chart building, which shares its slot.
//
// The file lands in the documents folder's "АРМ ВКС-4250" as
// "Архив ВКС-4250 от dd.MM.yyyy HH-mm-ss.xlsx" (spreadsheet.h).
#include <QDateTime>
#include <QDir>
#include <exception>

#include "archive_page.h"
#include "exchange/boxes.h"
#include "exchange/shell_state.h"
#include "exchange/station.h"
#include "instrument/archive_workbook.h"
#include "instrument/error_texts.h"
#include "platform/spreadsheet.h"
#include "platform/worker.h"

namespace {

const QString kFolder = QStringLiteral("АРМ ВКС-4250");
const QString kAction = QStringLiteral("Перенос таблицы в Microsoft Excel");
const QString kFailure = QStringLiteral("Ошибка при создании таблицы Microsoft Excel");

// The table as it was when the transfer began.
struct TTable {
  QStringList header;
  QList<QStringList> rows;
};

class TExceling : public TWorker {
 public:
  TExceling(TStation& station, TArchivePage* page) : station_(station), page_(page) {}

 protected:
  void Execute() override {
    Synchronize([this] {
      page_->ExportOpeningStep();
      station_.SetPanel(2, kAction);
    });

    TTable table;
    Synchronize([this, &table] {
      table.header = page_->TableHeader();
      table.rows = page_->TableRows(1, page_->TableRowCount() - 1);
    });

    Transfer(table);

    Synchronize([this] {
      station_.SetPanel(2, QString());
      page_->ExportClosingStep();
    });
    LeaveSlot();
  }

 private:
  // Writes and shows the workbook; any failure ends in the one message.
  void Transfer(const TTable& table) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString documents = DocumentsFolder();
    const QString folder = documents.isEmpty() ? QString() : documents + QLatin1Char('/') + kFolder;
    const QString name = Archive::WorkbookTitle() + now.toString(QStringLiteral("dd.MM.yyyy HH-mm-ss"));
    std::unique_ptr<TSpreadsheet> sheet;
    TSpreadsheet::TShown shown = TSpreadsheet::TShown::NotWritten;
    QString why;
    try {
      sheet = NewSpreadsheet(folder, name);
      Archive::LayWorkbook(*sheet, table.header, table.rows, now.date());
      shown = sheet->Show();
      why = sheet->ErrorText();
    } catch (const std::exception& e) {
      why = QString::fromLocal8Bit(e.what());
    }
    if (shown == TSpreadsheet::TShown::Shown) return;

    if (!why.isEmpty()) qWarning("The spreadsheet transfer failed: %s", qUtf8Printable(why));
    QString text = kFailure;
    // The file is complete: the operator can open it by hand.
    if (shown == TSpreadsheet::TShown::NotOpened) text += QLatin1Char('\r') + QDir::toNativeSeparators(sheet->FileName());
    ShowBox(text, kErrorTitle, TBoxIcon::Error);
    if (sheet) sheet->Quit();
  }

  TStation& station_;
  TArchivePage* page_;
};

}  // namespace

void TArchivePage::ExcelArchiveClick() {
  TWorker::StartIn<TExceling>(Shell().ArchiveTableThread, station_, this);
}
