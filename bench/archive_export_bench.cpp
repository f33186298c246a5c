// SPDX-License-Identifier: GPL-3.0-or-later
// archive_export_bench: the transfer of a full archive table (1024 records
// and the header, 1025 x 11 cells) into a spreadsheet file.
//
// Each run presses "   Перенести в Excel" on the archive page of an
// offscreen window and waits for the worker to end; the desktop is not
// asked to open anything (a recording seam stands in). Printed, as median
// and maximum over the runs: the writing of the workbook (the spreadsheet's
// Show(), from the recorded operations to the complete .xlsx in its place)
// and the whole transfer from the press to the enabled buttons, with the
// file's size. Target: the writing within 50 ms.
//
// Usage: archive_export_bench [RUNS]
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "archive/archive_page.h"
#include "instrument/archive_record.h"
#include "platform/open_seam.h"
#include "platform/spreadsheet.h"
#include "platform/string_grid_model.h"
#include "platform/worker.h"
#include "shell/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

// A record of the kind a long run leaves: both channels valid, now and then
// one off or in error.
Archive::TRecord Record(int n) {
  Archive::TRecord r;
  r.channels[0] = {1, 2, 0x02, 21.5f + static_cast<float>(n % 97) / 16};
  r.channels[1] = {2, 5, n % 50 == 0 ? 0x80 : n % 77 == 0 ? 0x31 : 0x02, 98.0f - static_cast<float>(n % 13)};
  r.day = 1 + n % 28, r.month = 1 + n / 100 % 12, r.year = 24;
  r.hour = n / 60 % 24, r.minute = n % 60, r.second = 0;
  r.objectName = QByteArray("\xCF\xE5\xF7\xFC ") + QByteArray::number(1 + n / 256);  // "Печь n", Windows-1251
  return r;
}

// The real spreadsheet with its Show() timed.
class TTimedSpreadsheet : public TSpreadsheet {
 public:
  TTimedSpreadsheet(std::unique_ptr<TSpreadsheet> real, std::vector<double>* times, std::mutex* mutex)
      : real_(std::move(real)), times_(times), mutex_(mutex) {}

  void NewWorkbook() override { real_->NewWorkbook(); }
  void SetColumnWidth(int column, double width) override { real_->SetColumnWidth(column, width); }
  void SetColumnsAlignment(THorizontalAlignment a) override { real_->SetColumnsAlignment(a); }
  void SetColumnAlignment(int column, THorizontalAlignment a) override { real_->SetColumnAlignment(column, a); }
  void SetColumnBold(int column) override { real_->SetColumnBold(column); }
  void SetRowAlignment(int row, THorizontalAlignment h, TVerticalAlignment v) override {
    real_->SetRowAlignment(row, h, v);
  }
  void SetRowHeight(int row, double points) override { real_->SetRowHeight(row, points); }
  void SetRowBold(int row) override { real_->SetRowBold(row); }
  void SetCellText(int row, int column, const QString& text) override { real_->SetCellText(row, column, text); }
  void SetCellFontSize(int row, int column, double points) override { real_->SetCellFontSize(row, column, points); }
  void SetBorders(int top, int left, int bottom, int right) override { real_->SetBorders(top, left, bottom, right); }
  TShown Show() override {
    const auto start = Clock::now();
    const TShown shown = real_->Show();
    const double ms = Milliseconds(Clock::now() - start);
    std::lock_guard lock(*mutex_);
    times_->push_back(ms);
    return shown;
  }
  void Quit() override { real_->Quit(); }
  QString FileName() const override { return real_->FileName(); }
  QString ErrorText() const override { return real_->ErrorText(); }

 private:
  std::unique_ptr<TSpreadsheet> real_;
  std::vector<double>* times_;
  std::mutex* mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;

  QTemporaryDir documents;
  SetDocumentsFolder(documents.path());
  TRecordingOpenSeam seam;
  TOpenSeamScope seamScope(seam);
  std::vector<double> writing;
  std::mutex mutex;
  InstallSpreadsheetFactory([&](const QString& folder, const QString& name) -> std::unique_ptr<TSpreadsheet> {
    return std::make_unique<TTimedSpreadsheet>(NewXlsxSpreadsheet(folder, name), &writing, &mutex);
  });

  TMainWindow window;
  window.resize(1280, 900);
  TArchivePage* page = window.Archive;
  page->SetTableHeaders();
  TStringGridModel* model = page->findChild<TStringGridModel*>("ArchiveModel");
  model->SetRowCount(Param::kArchiveRecords + 1);
  for (int n = 1; n <= Param::kArchiveRecords; ++n) model->SetRow(n, Archive::Cells(n, Record(n)));
  auto* excel = page->findChild<QPushButton*>("ExcelArchive");
  const QString folder = documents.path() + QStringLiteral("/АРМ ВКС-4250");

  std::vector<double> whole;
  qint64 size = 0;
  // One run first that is not counted: the first workbook of the process
  // pays for loading and first allocations.
  for (int i = -1; i < runs; ++i) {
    if (i == 0) {
      std::lock_guard lock(mutex);
      writing.clear();
    }
    const auto start = Clock::now();
    excel->click();
    TWorker::WaitForWorkers();
    if (i >= 0) whole.push_back(Milliseconds(Clock::now() - start));
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    if (files.size() != 1 || !excel->isEnabled()) {
      std::fprintf(stderr, "run %d: the transfer failed\n", i + 1);
      return 1;
    }
    size = files[0].size();
    QFile::remove(files[0].filePath());
  }
  InstallSpreadsheetFactory({});

  std::printf("archive table into a spreadsheet, %d x %d cells, %d runs, file of %lld KB\n", model->RowCount(),
              Archive::kColumns, runs, static_cast<long long>(size / 1024));
  std::printf("writing the workbook:  %6.2f ms median, %6.2f ms max (target 50 ms)\n", Percentile(writing, 0.5),
              Percentile(writing, 1.0));
  std::printf("whole transfer:        %6.2f ms median, %6.2f ms max\n", Percentile(whole, 0.5),
              Percentile(whole, 1.0));
  return 0;
}
