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
#include <QPushButton>
#include <QTableView>
#include <array>
#include <exception>

#include "archive_page.h"
#include "exchange/boxes.h"
#include "exchange/exchange_session.h"
#include "exchange/shell_state.h"
#include "exchange/station.h"
#include "instrument/archive_record.h"
#include "instrument/archive_workbook.h"
#include "instrument/error_texts.h"
#include "platform/spreadsheet.h"
#include "platform/string_grid_model.h"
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
      for (QPushButton* b : Buttons()) b->setEnabled(false);
      station_.SetPanel(2, kAction);
    });

    TTable table;
    Synchronize([this, &table] {
      const TStringGridModel& model = *page_->ArchiveModel;
      for (int c = 0; c < Archive::kColumns; ++c) table.header << model.Header(c);
      table.rows.reserve(model.RowCount());
      for (int r = 1; r < model.RowCount(); ++r) {
        QStringList& row = table.rows.emplace_back();
        for (int c = 0; c < Archive::kColumns; ++c) row << model.Cell(c, r);
      }
    });

    Transfer(table);

    Synchronize([this] {
      station_.SetPanel(2, QString());
      // A device worker that started meanwhile has locked every exchange
      // control, these three among them, and unlocks them when it ends;
      // enabling them now would let a second device operation start beside
      // it. A disabled table means the chart building (or the reading) is
      // at work: it enables the reading and clearing buttons itself.
      if (TExchangeSession::WorkerRuns()) return;
      const bool tableFree = page_->ArchiveTable->isEnabled();
      page_->ExcelArchive->setEnabled(true);
      page_->ReadArchive->setEnabled(tableFree);
      page_->ClearArchive->setEnabled(tableFree);
    });
    LeaveSlot();
  }

 private:
  std::array<QPushButton*, 3> Buttons() const { return {page_->ReadArchive, page_->ClearArchive, page_->ExcelArchive}; }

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
