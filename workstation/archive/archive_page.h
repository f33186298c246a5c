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

class QProgressBar;
class QPushButton;
class QTableView;
class TChartToolBar;
class TChartView;
class TCurrentRow;
class TStation;
class TStringGridModel;
class THistoryKeeper;
namespace History {
enum class TSource;
}

class TArchivePage : public QWidget {
  Q_OBJECT

 public:
  explicit TArchivePage(TStation& station, QWidget* parent = nullptr);

  // The table: 11 columns, row 0 the header (TStringGridModel's terms).
  QTableView* ArchiveTable = nullptr;
  TStringGridModel* ArchiveModel = nullptr;
  // The buttons at the right; each stop button shares its start button's place.
  QPushButton* ReadArchive = nullptr;
  QPushButton* StopArchiveReading = nullptr;
  QPushButton* ClearArchive = nullptr;
  QPushButton* StopArchiveClearing = nullptr;
  QPushButton* ExcelArchive = nullptr;
  QPushButton* MakeGraph = nullptr;
  // The gauge of reading and clearing: a sky-blue bar with the percentage.
  QProgressBar* ArchiveProgress = nullptr;
  // The charts of channel 1 (left) and 2 (right) with their toolbars.
  TChartView* ArchiveCh1Graph = nullptr;
  TChartView* ArchiveCh2Graph = nullptr;
  TChartToolBar* ArchiveGraphToolBar = nullptr;
  TChartToolBar* ToolBar3 = nullptr;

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
  THistoryKeeper* HistoryKeeper = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TStation& station_;
  TCurrentRow* currentRow_ = nullptr;
  int tableHolds_ = 0;
};
