// SPDX-License-Identifier: GPL-3.0-or-later
// The page "   Архив   ": the instrument's archive of 1024 records read into
// the table `ArchiveTable` (archive_reading.cpp), cleared in the instrument
// with a backup (archive_clearing.cpp), charted by channel from a selection
// of rows (archive_charts.cpp) and transferred to a spreadsheet
// (archive_export.cpp).
//
// Layout (ArchiveResize): the table at the top, 8 pixels down, as wide as
// the page but for the buttons at its right, half the page high; below it
// the two charts side by side.
#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <optional>

#include "exchange/lock_controls.h"

class QProgressBar;
class QPushButton;
class QTableView;
class TChartToolBar;
class TChartView;
class TCurrentRow;
class TStation;
class TStringGridModel;
class TArchiveModel;
class TLimitsLookup;
class THistoryKeeper;
namespace History {
enum class TSource;
}

class TArchivePage : public QWidget {
  Q_OBJECT

 public:
  explicit TArchivePage(TStation& station, QWidget* parent = nullptr);

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // Start-up: the header row and the column widths.
  void SetTableHeaders();
  // The geometry of the table and the charts from the page's size.
  void ArchiveResize();

  // Reading (archive_reading.cpp).
  void ReadArchiveClick();
  void StopArchiveReadingClick();
  // Clearing (archive_clearing.cpp).
  void ClearArchiveClick();
  void StopArchiveClearingClick();
  // Charts of the selected rows (archive_charts.cpp).
  void MakeGraphClick();
  // The table into a spreadsheet (archive_export.cpp).
  void ExcelArchiveClick();

  // --- The workers' steps on the user-interface thread. The reading's and
  // the clearing's opening steps come after LockControls, their closing
  // steps after UnlockControls (TExchangeWorker); the chart building and the
  // export give back only what no device operation has locked meanwhile.

  // Reading (TArchiveReceiving): the stop button in the place of the start
  // button, the table held, the gauge at the first of the archive's records;
  // and back, the gauge full before it hides.
  void ReadingOpeningStep();
  void ReadingClosingStep();
  // Clearing (TArchiveClearing): the same for its buttons, the gauge from 1
  // to `gaugeSteps`; the table stays as it is.
  void ClearingOpeningStep(int gaugeSteps);
  void ClearingClosingStep();
  // The gauge from 1 again, over `steps`; one step on.
  void RestartGauge(int steps);
  void StepGauge();

  // The table in its terms: row 0 the header, the records from row 1.
  int TableRowCount() const;
  // Rows added empty at the end or taken away from it.
  void SetTableRowCount(int rows);
  // The header and one empty row.
  void EmptyTable();
  // Record `row`'s cells written into its row, which becomes the current
  // one; the gauge shows the record.
  void FillRow(int row, const QStringList& cells);
  // The header's cells, and the cells of rows `first` to `last`.
  QStringList TableHeader() const;
  QList<QStringList> TableRows(int first, int last) const;

  // Chart building (TMakingGraph): the table held, the reading, clearing
  // and chart buttons disabled; and back.
  void ChartingOpeningStep();
  void ChartingClosingStep();
  // Both charts emptied and back to automatic scaling; a point on the chart
  // of `channel` (1 or 2).
  void ClearCharts();
  void AddChartPoint(int channel, double x, double y);
  // The lines of the limits that judge the chart's values (ClearCharts takes them away).
  void SetChartLimits(int channel, std::optional<double> low, std::optional<double> high);
  // The object of the table's current row (empty: none).
  QString CurrentObject() const;
  // The table's readings judged by the sets of their objects, looked up on
  // the lookup's thread (archive_limits.h); the marks come when they are in
  // (a lookup asked for later wins). After a reading, and when a set was
  // saved or assigned.
  void JudgeTable();
  // No lookup waiting or under way (for tests).
  bool TableJudged() const;

  // Export (TExceling): the reading, clearing and export buttons disabled;
  // and back.
  void ExportOpeningStep();
  void ExportClosingStep();

  // The table is disabled while an operation works on it (the reading fills
  // it, the chart building reads its selection) and enabled again when the
  // last of them has ended, whatever order they end in.
  void HoldTable(bool hold);

  // Row `row` (from 1) becomes the table's current row and comes into view,
  // once the steps now queued for the window have run (TCurrentRow).
  void MakeCurrent(int row);

  // The first and last selected rows of the table in its terms (from 1);
  // {0, 0} when nothing is selected.
  std::pair<int, int> SelectedRows() const;

  TStation& Station() const { return station_; }

  // The history of archive records (archive_history.h): what a reading
  // read, or a clearing read back, handed over as one download once the
  // operation has ended (user-interface thread), unless the preference
  // says not to. Records are 64 hexadecimal digits each, `positions` their
  // numbers in the archive.
  void KeepDownload(History::TSource source, const QList<QByteArray>& records, const QList<int>& positions);
  // The keeper of those downloads: its signal Stored, and WaitIdle for the
  // shutdown and for tests.
  THistoryKeeper& HistoryKeeper() const { return *historyKeeper_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The controls, by their object names.
  // The table: 11 columns, row 0 the header (TStringGridModel's terms).
  QTableView* ArchiveTable = nullptr;
  TArchiveModel* ArchiveModel = nullptr;  // marks readings beyond their object's limits (archive_limits.h)
  // The buttons at the right; each stop button shares its start button's place.
  QPushButton* ReadArchive = nullptr;
  QPushButton* StopArchiveReading = nullptr;
  QPushButton* ClearArchive = nullptr;
  QPushButton* StopArchiveClearing = nullptr;
  QPushButton* ExcelArchive = nullptr;
  QPushButton* MakeGraph = nullptr;
  QPushButton* ArchiveLimits = nullptr;  // "Границы...": the limit editor for the current row's object
  // The gauge of reading and clearing: a sky-blue bar with the percentage.
  QProgressBar* ArchiveProgress = nullptr;
  // The charts of channel 1 (left) and 2 (right) with their toolbars.
  TChartView* ArchiveCh1Graph = nullptr;
  TChartView* ArchiveCh2Graph = nullptr;
  TChartToolBar* ArchiveGraphToolBar = nullptr;
  TChartToolBar* ToolBar3 = nullptr;

  TStation& station_;
  THistoryKeeper* historyKeeper_ = nullptr;
  TCurrentRow* currentRow_ = nullptr;
  int tableHolds_ = 0;
  TLimitsLookup* limitsLookup_ = nullptr;
};
