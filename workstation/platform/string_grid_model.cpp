#include "string_grid_model.h"

#include <algorithm>

TStringGridModel::TStringGridModel(int columns, Qt::Alignment alignment, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::max(1, columns)),
      alignment_(alignment),
      headers_(static_cast<std::size_t>(columns_)) {}

void TStringGridModel::SetRowCount(int count) {
  const int rows = std::clamp(count - 1, 0, kMaxDataRows);
  if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns_));
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns_));
    rows_ = rows;
    endRemoveRows();
  }
}

QString TStringGridModel::Cell(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 1 || row >= RowCount()) return {};
  return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                static_cast<std::size_t>(column)];
}

void TStringGridModel::SetCell(int column, int row, const QString& text) {
  if (column < 0 || column >= columns_ || row < 1 || row >= RowCount()) return;
  QString& cell = At(column, row);
  if (cell == text) return;
  cell = text;
  const QModelIndex at = index(row - 1, column);
  emit dataChanged(at, at, {Qt::DisplayRole});
}

void TStringGridModel::SetRow(int row, const QStringList& cells) {
  if (row < 1 || row >= RowCount()) return;
  for (int c = 0; c < columns_; ++c) At(c, row) = c < cells.size() ? cells[c] : QString();
  emit dataChanged(index(row - 1, 0), index(row - 1, columns_ - 1), {Qt::DisplayRole});
}

void TStringGridModel::Assign(std::vector<QString> cells) {
  const std::size_t columns = static_cast<std::size_t>(columns_);
  std::size_t rows = std::min(cells.size() / columns, static_cast<std::size_t>(kMaxDataRows));
  cells.resize(rows * columns);
  beginResetModel();
  cells_ = std::move(cells);
  rows_ = static_cast<int>(rows);
  endResetModel();
}

QString TStringGridModel::Header(int column) const {
  if (column < 0 || column >= columns_) return {};
  return headers_[static_cast<std::size_t>(column)];
}

void TStringGridModel::SetHeader(int column, const QString& text) {
  if (column < 0 || column >= columns_) return;
  headers_[static_cast<std::size_t>(column)] = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

int TStringGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TStringGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return Cell(index.column(), index.row() + 1);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment_);
  return {};
}

QVariant TStringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < columns_ && role == Qt::DisplayRole)
    return headers_[static_cast<std::size_t>(section)];
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
  return QAbstractTableModel::headerData(section, orientation, role);
}
