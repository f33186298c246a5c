// SPDX-License-Identifier: GPL-3.0-or-later
#include "string_grid_model.h"

#include <algorithm>

// Columns are raised to at least 1, so the row arithmetic and Assign's division by Columns() never
// meet zero. Each header starts empty.
TGridModel::TGridModel(int columns, Qt::Alignment alignment, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::max(1, columns)),
      alignment_(alignment),
      headers_(static_cast<std::size_t>(columns_)) {}

void TGridModel::SetRowCount(int count) {
  // The count includes the header row, so there are count - 1 data rows, kept within
  // 0..kMaxDataRows. SetRowCount(0) and SetRowCount(1) both leave none, and SetRowCount(5) keeps
  // 4.
  const int rows = std::clamp(count - 1, 0, kMaxDataRows);
  if (rows > rows_) {
    // Growing from 2 to 5 data rows announces model rows 2..4. KeepRows runs between begin and
    // end, while rows_ still holds the old count.
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    KeepRows(rows);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    // Shrinking from 5 to 2 data rows removes model rows 2..4, the first removed row being the new
    // count.
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    KeepRows(rows);
    rows_ = rows;
    endRemoveRows();
  }
}

QString TGridModel::Header(int column) const {
  if (column < 0 || column >= columns_) return {};
  return headers_[static_cast<std::size_t>(column)];
}

void TGridModel::SetHeader(int column, const QString& text) {
  if (column < 0 || column >= columns_) return;
  headers_[static_cast<std::size_t>(column)] = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void TGridModel::Changed(int row, int firstColumn, int lastColumn) {
  // Grid row `row` (data from 1) is model row row - 1. Only DisplayRole is named in the notice.
  emit dataChanged(index(row - 1, firstColumn), index(row - 1, lastColumn), {Qt::DisplayRole});
}

int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return Cell(index.column(), index.row() + 1);
  // Every cell reports the same alignment, the one given at construction.
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment_);
  return {};
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < columns_ && role == Qt::DisplayRole)
    return headers_[static_cast<std::size_t>(section)];
  // The vertical header numbers the rows from 1, as the grid numbers its data rows.
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
  return QAbstractTableModel::headerData(section, orientation, role);
}

TStringGridModel::TStringGridModel(int columns, Qt::Alignment alignment, QObject* parent)
    : TGridModel(columns, alignment, parent) {}

void TStringGridModel::KeepRows(int rows) {
  // Storage is row after row, Columns() texts per row. Growing appends empty texts, and shrinking
  // drops the last rows.
  cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(Columns()));
}

QString TStringGridModel::Cell(int column, int row) const {
  if (!Holds(column, row)) return {};
  // The cell at (column, row) sits at (row - 1) * Columns() + column. With 3 columns, row 2 column
  // 1 is index 4.
  return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(Columns()) +
                static_cast<std::size_t>(column)];
}

void TStringGridModel::SetCell(int column, int row, const QString& text) {
  if (!Holds(column, row)) return;
  QString& cell = At(column, row);
  // Equal text sends no change notice.
  if (cell == text) return;
  cell = text;
  Changed(row, column, column);
}

void TStringGridModel::SetRow(int row, const QStringList& cells) {
  // Only the row is really tested here, because column 0 always exists.
  if (!Holds(0, row)) return;
  // Texts beyond Columns() are ignored, and missing ones become empty.
  for (int c = 0; c < Columns(); ++c) At(c, row) = c < cells.size() ? cells[c] : QString();
  Changed(row, 0, Columns() - 1);
}

void TStringGridModel::Assign(std::vector<QString> cells) {
  const std::size_t columns = static_cast<std::size_t>(Columns());
  // Integer division drops a trailing partial row: with 3 columns, 7 texts give 2 rows and the
  // seventh is discarded. The row count is also capped at kMaxDataRows.
  const std::size_t rows = std::min(cells.size() / columns, static_cast<std::size_t>(kMaxDataRows));
  cells.resize(rows * columns);
  // Replace sizes cells_ for `rows` before calling the lambda, which then swaps in a block of that
  // same size.
  Replace(static_cast<int>(rows), [&] { cells_ = std::move(cells); });
}
