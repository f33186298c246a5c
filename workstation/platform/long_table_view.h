// SPDX-License-Identifier: GPL-3.0-or-later
// A table view for tables of millions of rows. Qt's table view keeps a
// record for every row and recounts the place of each one after rows are
// added, so a table that grows row by row gets slower the longer it is,
// and the records alone take a hundred megabytes at ten million rows. This
// view shows a window of the source model: only the rows that fit in it
// are rows of the view's own model, and its scroll bar runs over all the
// source's rows. Scrolling, the wheel, the keys and the current row work
// in source rows as in a plain table; everything it does costs what the
// visible rows cost.
#pragma once

#include <QTableView>

class TRowWindow;

class TLongTableView : public QTableView {
  Q_OBJECT

 public:
  explicit TLongTableView(QWidget* parent = nullptr);
  ~TLongTableView() override;

  // `source` is the model whose rows are shown; model() is the window over
  // it. Its rows are all of the vertical header's default height.
  void setModel(QAbstractItemModel* source) override;
  QAbstractItemModel* Source() const;

  // Rows from 0, in the source's terms. -1: no current row.
  int CurrentRow() const { return current_; }
  // Makes `row` current and selected and brings it into view; a row
  // outside the source is ignored.
  void SetCurrentRow(int row);
  // The first row shown.
  int FirstShownRow() const;
  // How many rows fit wholly in the viewport (at least 1).
  int FullRows() const;

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Moves the window so that `row` is wholly in view.
  void EnsureShown(int row);
  // Shows the rows from `offset` (held inside the source), as many as fit;
  // `changed`: rows already shown changed too.
  void Refit(int offset, bool changed);
  // Puts the selection on the current row when it is in the window.
  void PlaceCurrent();
  void SyncScrollBar();
  // The current row follows rows inserted or removed before it.
  void SourceRowsInserted(int first, int last);
  void SourceRowsRemoved(int first, int last);

  TRowWindow* window_;
  int current_ = -1;
  bool placing_ = false;  // the view itself moves the selection
  bool syncing_ = false;  // the view itself sets the scroll bar
};
