// SPDX-License-Identifier: GPL-3.0-or-later
// The current row of a big table, followed as rows are added. Placing a
// row right after rows were inserted costs a pass over all the rows in a
// plain table view, which Qt recomputes; done at once for every row, that
// would make each row slower the longer the table. So the row is placed
// once the steps now queued for the window have run, and a burst of rows
// pays for it once. A TLongTableView places it at the cost of its window.
#pragma once

#include <QObject>

class QTableView;

class TCurrentRow : public QObject {
  Q_OBJECT

 public:
  explicit TCurrentRow(QTableView* view);

  // Data row `row` (from 1, the string grid's terms) becomes the current
  // row and comes into view at the next pass; a later call before then
  // wins. Rows beyond the table are left alone.
  void Set(int row);

 private:
  QTableView* view_;
  int pending_ = 0;  // the row to place at the next pass; 0: none
};
