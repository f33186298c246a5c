// SPDX-License-Identifier: GPL-3.0-or-later
// THistoryWindow "История архива": the history of archive records
// (history/history_store.h) in a window of its own, beside the six pages.
//
// At the top the selection: the period from-to (the instrument's dates,
// both days included), the object and the instrument ("Все" for any);
// Enter or "Показать" applies it. Below it the records in the archive
// table's columns (THistoryModel: pages fetched as they scroll into view),
// and three tabs: both channels' charts over the period, drawn from the
// least and greatest value in each pixel column of the chart; the
// statistics of each channel; the downloads with their counts; the
// measurement runs of the journal (history/measurement_journal.h) with their
// start, end, port, how they ended and their rows; the audit trail
// (review/audit_view.h) with its own selection. The export writes what is
// shown as the archive workbook (.xlsx) or as CSV; a run chosen in its tab is
// written the same two ways. "Отчёт..." opens the period report
// (review/report_dialog.h) of the selection: the run chosen when the runs'
// tab is in front, else the object, else the instrument, over the period.
//
// The window opens the history on the user-interface thread when it is
// shown and closes it when it is hidden; a history that cannot be opened is
// named in the window, with everything else disabled.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "history/history_store.h"
#include "history/measurement_journal.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class TChartToolBar;
class TAlarmsView;
class TAuditView;
class TChartView;
class THistoryModel;
class TReportDialog;

class THistoryWindow : public QWidget {
  Q_OBJECT

 public:
  struct TSetup {
    // [History] Database= of the settings, read when the window is shown.
    std::function<QString()> database;
    // [History] Operator=: offered when an alarm is acknowledged.
    std::function<QString()> operatorName;
    // The instrument's archiving period in seconds, 0 when not known.
    std::function<int()> archivingPeriod;
    // [History] Laboratory=: the header of reports.
    std::function<QString()> laboratory;
  };
  explicit THistoryWindow(TSetup setup, QWidget* parent = nullptr);
  ~THistoryWindow() override;

  QDateEdit* PeriodFrom = nullptr;
  QDateEdit* PeriodTo = nullptr;
  QComboBox* ObjectFilter = nullptr;
  QComboBox* InstrumentFilter = nullptr;
  QPushButton* ApplyFilter = nullptr;
  QPushButton* ExportWorkbook = nullptr;
  QPushButton* ExportCsv = nullptr;
  QPushButton* HistoryReport = nullptr;
  QLabel* HistoryMessage = nullptr;  // why the history cannot be shown
  QTableView* HistoryTable = nullptr;
  THistoryModel* Model = nullptr;
  QTabWidget* HistoryTabs = nullptr;
  std::array<TChartView*, 2> Charts{};
  std::array<TChartToolBar*, 2> ChartToolBars{};
  QLabel* PeriodNote = nullptr;                   // which archiving period the gaps use
  std::array<std::array<QLabel*, 5>, 2> StatisticsFields{};  // count, min, max, mean, gaps
  QTableWidget* DownloadsTable = nullptr;
  QTableWidget* RunsTable = nullptr;  // the measurement runs, newest first
  QPushButton* ExportRunWorkbook = nullptr;
  QPushButton* ExportRunCsv = nullptr;
  TAuditView* AuditView = nullptr;  // the tab "Журнал изменений"
  TAlarmsView* AlarmsView = nullptr;  // the tab "Тревоги"

  // Opens the history (again) and shows the whole of it: the period from
  // its first to its last record, every object and instrument.
  void Reload();
  // After a new download: the lists and the selection shown again, the
  // fields kept (Reload when the history is not open).
  void Refresh();
  // Shows the selection of the fields.
  void ApplyFilterClick();
  void ExportWorkbookClick();
  void ExportCsvClick();
  // The run chosen in RunsTable as a workbook or as CSV.
  void ExportRunWorkbookClick();
  void ExportRunCsvClick();
  // The id of the run chosen in RunsTable (0: none).
  qint64 ChosenRun() const;
  // The report dialog with the selection filled in (made at the first use).
  void HistoryReportClick();
  TReportDialog* ReportDialog() const { return reportDialog_; }

  // The selection the fields make.
  History::TFilter Filter() const;
  // The period the gaps are measured against, in seconds.
  int GapPeriod() const;
  History::THistoryStore* Store() { return store_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowFailure(const QString& text);
  void FillChoices();
  void FillCharts();
  // The lines and the table's marks of the sets that judge the selection
  // (its object's, else its instrument's channels'); none without either.
  void ShowLimits(const History::TFilter& filter);
  void FillStatistics();
  void FillDownloads();
  void FillRuns();
  void Export(bool workbook);
  void ExportRun(bool workbook);

  TSetup setup_;
  std::unique_ptr<History::THistoryStore> store_;
  std::unique_ptr<History::TMeasurementJournal> journal_;
  TReportDialog* reportDialog_ = nullptr;
};
