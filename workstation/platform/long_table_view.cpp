// SPDX-License-Identifier: GPL-3.0-or-later
#include "long_table_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

// The rows of the source from `Offset()` on, as many as the view shows.
class TRowWindow : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Dropped by Qt when the source goes first (a page frees its model
  // before its view).
  QPointer<QAbstractItemModel> source;

  int Offset() const { return offset_; }
  int SourceRows() const { return source ? source->rowCount() : 0; }

  // Shows `rows` rows from `offset`; `changed`: the rows' contents changed
  // even where the offset did not.
  void Show(int offset, int rows, bool changed) {
    // Computed before offset_ changes: a new offset with an unchanged row count needs no insert or
    // remove, yet every shown row now stands for another source row.
    const bool moved = offset != offset_;
    // Rows past the new count are removed while the old offset still holds, so views asked about
    // the remaining rows during the removal get the rows they had; rows added below are inserted
    // after the new offset is set, so they read the right source rows. Example: 31 rows shrinking
    // to 25 removes window rows 25..29 and then row 30.
    if (rows < rows_) {
      beginRemoveRows(QModelIndex(), rows, rows_ - 1);
      rows_ = rows;
      endRemoveRows();
    }
    offset_ = offset;
    if (rows > rows_) {
      beginInsertRows(QModelIndex(), rows_, rows - 1);
      rows_ = rows;
      endInsertRows();
    }
    // Rows kept through a move keep their window indexes, so the whole window and its row numbers
    // are announced as changed. Example: offset 0 to 10 with 31 rows each way inserts and removes
    // nothing and emits only these two signals.
    if ((moved || changed) && rows_ > 0) {
      emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
      emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
  }

  // Starts again from the top, the rows and columns counted anew.
  void Reset() {
    // A model reset makes views ask for the column count again, which follows the source.
    beginResetModel();
    offset_ = 0;
    rows_ = 0;
    endResetModel();
  }

  // A change of the source's rows `first`..`last` as a change of the window.
  void SourceDataChanged(int first, int last, const QList<int>& roles) {
    // Clips the source range to the shown rows and moves it into window rows. Example: offset 100
    // with 31 rows (source 100..130): a change of 90..105 becomes 0..5; a change of 200..210 gives
    // from 100 > to 30, and nothing is emitted.
    const int from = std::max(first, offset_) - offset_;
    const int to = std::min(last, offset_ + rows_ - 1) - offset_;
    if (from <= to) emit dataChanged(index(from, 0), index(to, columnCount() - 1), roles);
  }

  void SourceHeaderChanged(Qt::Orientation orientation, int first, int last) {
    // Columns are the same in the window and the source, so horizontal sections pass through
    // unchanged.
    if (orientation == Qt::Horizontal) {
      emit headerDataChanged(orientation, first, last);
      return;
    }
    const int from = std::max(first, offset_) - offset_;
    const int to = std::min(last, offset_ + rows_ - 1) - offset_;
    if (from <= to) emit headerDataChanged(orientation, from, to);
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() || !source ? 0 : source->columnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    return source && index.isValid() ? source->data(SourceIndex(index), role) : QVariant();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (!source) return {};
    // Vertical sections are shifted by the offset, so the row header shows source row numbers, not
    // window ones.
    return source->headerData(orientation == Qt::Vertical ? offset_ + section : section, orientation, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return source && index.isValid() ? source->flags(SourceIndex(index)) : Qt::NoItemFlags;
  }

 private:
  // Callers check source first: this dereferences it.
  QModelIndex SourceIndex(const QModelIndex& index) const {
    return source->index(offset_ + index.row(), index.column());
  }

  int offset_ = 0;
  int rows_ = 0;
};

// The window is a child of the view and is deleted with it.
TLongTableView::TLongTableView(QWidget* parent) : QTableView(parent), window_(new TRowWindow(this)) {
  QTableView::setModel(window_);
  setVerticalScrollMode(ScrollPerItem);
  // Rows are all of one height: the window is counted in rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

TLongTableView::~TLongTableView() = default;

void TLongTableView::setModel(QAbstractItemModel* source) {
  // Cuts every connection from the old source to this view, so its signals stop reaching the
  // window.
  if (window_->source) disconnect(window_->source, nullptr, this, nullptr);
  window_->source = source;
  // The current row belonged to the old source.
  current_ = -1;
  window_->Reset();
  if (source) {
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
              // Only top-level rows count: the window shows a flat table.
              if (!parent.isValid()) SourceRowsInserted(first, last);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
              if (!parent.isValid()) SourceRowsRemoved(first, last);
            });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
              window_->SourceDataChanged(topLeft.row(), bottomRight.row(), roles);
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
              window_->SourceHeaderChanged(orientation, first, last);
            });
    // Anything else starts the window again from the top.
    const auto restart = [this] {
      current_ = -1;
      window_->Reset();
      Refit(0, false);
    };
    connect(source, &QAbstractItemModel::modelReset, this, restart);
    connect(source, &QAbstractItemModel::layoutChanged, this, restart);
    connect(source, &QAbstractItemModel::rowsMoved, this, restart);
    connect(source, &QAbstractItemModel::columnsInserted, this, restart);
    connect(source, &QAbstractItemModel::columnsRemoved, this, restart);
    connect(source, &QAbstractItemModel::columnsMoved, this, restart);
  }
  // Sizes the window to the viewport and sets the scroll bar over the new source's rows.
  Refit(0, false);
}

QAbstractItemModel* TLongTableView::Source() const { return window_->source; }

int TLongTableView::FirstShownRow() const { return window_->Offset(); }

int TLongTableView::FullRows() const {
  // The height is held at 1 or more so the division cannot fail, and the result at 1 or more so
  // paging and scrolling always move.
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  return std::max(1, viewport()->height() / rowHeight);
}

void TLongTableView::Refit(int offset, bool changed) {
  const int total = window_->SourceRows();
  const int full = FullRows();
  // The largest offset puts the last source row on the last full line. Example: 1000 rows, 30 full
  // rows: offsets 0..970; with 10 rows the offset is always 0.
  offset = std::clamp(offset, 0, std::max(0, total - full));
  // One more row than fits wholly: the one cut by the bottom edge.
  window_->Show(offset, std::clamp(total - offset, 0, full + 1), changed);
  // The window's rows have shifted, so the selection and the scroll bar are set again from
  // current_ and the new offset.
  PlaceCurrent();
  SyncScrollBar();
}

void TLongTableView::EnsureShown(int row) {
  int offset = window_->Offset();
  const int full = FullRows();
  // A row above the top becomes the top row; one below the last full row becomes the last full
  // row. Example: offset 100, 30 full rows, row 140: offset 111, rows 111..140 wholly in view.
  if (row < offset)
    offset = row;
  else if (row >= offset + full)
    offset = row - full + 1;
  Refit(offset, false);
}

void TLongTableView::SetCurrentRow(int row) {
  if (row < 0 || row >= window_->SourceRows()) return;
  current_ = row;
  EnsureShown(row);
}

void TLongTableView::PlaceCurrent() {
  QItemSelectionModel* selection = selectionModel();
  if (!selection) return;
  // A current row outside the window gives a row the window lacks, hence an invalid index: the
  // selection is cleared while current_ is kept, and it comes back when the row is scrolled into
  // view.
  const int row = current_ - window_->Offset();
  const QModelIndex wanted = current_ >= 0 ? window_->index(row, std::max(0, currentIndex().column())) : QModelIndex();
  // Nothing is done when the right cell is already current and its row selected, so scrolling does
  // not emit selection signals again.
  if (wanted == selection->currentIndex() && (!wanted.isValid() || selection->isRowSelected(row))) return;
  // Keeps currentChanged from recomputing current_ from the window row while the view moves the
  // selection itself.
  const QScopedValueRollback placing(placing_, true);
  if (wanted.isValid())
    selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else
    selection->clear();
}

void TLongTableView::SyncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int full = FullRows();
  // Setting the bar's value scrolls the contents; the flag keeps scrollContentsBy from refitting
  // the window in answer.
  const QScopedValueRollback syncing(syncing_, true);
  // The range matches the offsets Refit allows, one step per source row and a page of full rows.
  bar->setRange(0, std::max(0, window_->SourceRows() - full));
  bar->setPageStep(full);
  bar->setSingleStep(1);
  bar->setValue(window_->Offset());
}

void TLongTableView::SourceRowsInserted(int first, int last) {
  // Example: current 50, rows 10..14 inserted: current becomes 55.
  if (current_ >= first) current_ += last - first + 1;
  // The offset stays the same row number; rows shown change only when the insertion starts above
  // the window's end.
  Refit(window_->Offset(), first < window_->Offset() + window_->rowCount());
}

void TLongTableView::SourceRowsRemoved(int first, int last) {
  // Rows after the removed range move up; a current row inside it is lost.
  if (current_ > last)
    current_ -= last - first + 1;
  else if (current_ >= first)
    current_ = -1;
  Refit(window_->Offset(), first < window_->Offset() + window_->rowCount());
}

void TLongTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != window_) return QTableView::scrollTo(index, hint);
  // Sideways as a plain table; up and down in the source's rows.
  const int row = window_->Offset() + index.row();
  EnsureShown(row);
  {
    // Qt's own scrolling would move the scroll bar in the window's rows.
    const QScopedValueRollback syncing(syncing_, true);
    QTableView::scrollTo(window_->index(row - window_->Offset(), index.column()), EnsureVisible);
    if (verticalHeader()->offset() != 0) verticalHeader()->setOffset(0);
  }
  SyncScrollBar();
}

void TLongTableView::updateGeometries() {
  {
    const QScopedValueRollback syncing(syncing_, true);
    // The base class sets the scroll bar over the window's rows; the flag stops that from
    // refitting, and SyncScrollBar then puts the source's range back.
    QTableView::updateGeometries();
    // The window's first row is always the top one.
    if (verticalHeader()->offset() != 0) verticalHeader()->setOffset(0);
  }
  SyncScrollBar();
}

void TLongTableView::scrollContentsBy(int dx, int dy) {
  // Vertical pixel scrolling is not passed on: the window always starts at its top, and the bar's
  // value becomes the new offset instead.
  QTableView::scrollContentsBy(dx, 0);
  if (dy != 0 && !syncing_) Refit(verticalScrollBar()->value(), false);
}

QModelIndex TLongTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const int total = window_->SourceRows();
  // With no current row, moves start from the top row shown.
  const int from = current_ >= 0 ? current_ : window_->Offset();
  const int page = FullRows();
  int row = -1;
  switch (action) {
    case MoveUp: row = from - 1; break;
    case MoveDown: row = from + 1; break;
    case MovePageUp: row = from - page; break;
    case MovePageDown: row = from + page; break;
    case MoveHome:
      // Home and End without Ctrl are left to the base class, which moves along the row.
      if (modifiers & Qt::ControlModifier) row = 0;
      break;
    case MoveEnd:
      if (modifiers & Qt::ControlModifier) row = total - 1;
      break;
    default: break;
  }
  // A negative row from Up or PageUp means past the top and is clamped to 0; for the others -1
  // means this method does not handle the key.
  if (row < 0 && action != MoveUp && action != MovePageUp) return QTableView::moveCursor(action, modifiers);
  if (total == 0) return {};
  // The row is placed here: the window may move under the index Qt holds.
  current_ = std::clamp(row, 0, total - 1);
  EnsureShown(current_);
  PlaceCurrent();
  return currentIndex();
}

void TLongTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A click or the base class's own move gives a window row, turned into a source row; while
  // placing_ is set, current_ is already right.
  if (!placing_) current_ = current.isValid() ? window_->Offset() + current.row() : -1;
}

void TLongTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // A new height changes how many rows fit; Refit keeps the offset but clamps it anew.
  Refit(window_->Offset(), false);
}
