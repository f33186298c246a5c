// The page "   Архив   ": the instrument's archive of 1024 records read
// into a table, charted, transferred to a spreadsheet, and cleared.
#pragma once

#include <QWidget>

class QPushButton;
class TStation;

class TArchivePage : public QWidget {
  Q_OBJECT

 public:
  explicit TArchivePage(TStation& station, QWidget* parent = nullptr);

  QPushButton* ReadArchive = nullptr;
  QPushButton* ClearArchive = nullptr;
  QPushButton* ExcelArchive = nullptr;
  QPushButton* MakeGraph = nullptr;

 private:
  TStation& station_;
};
