#include "measurements_model.h"

#include <algorithm>

TMeasurementsModel::TMeasurementsModel(QObject* parent) : QAbstractTableModel(parent) {}

void TMeasurementsModel::SetRowCount(int count) {
  const int rows = std::clamp(count - 1, 0, kMaxDataRows);
  const int now = static_cast<int>(rows_.size());
  if (rows > now) {
    beginInsertRows(QModelIndex(), now, rows - 1);
    rows_.resize(static_cast<std::size_t>(rows));
    endInsertRows();
  } else if (rows < now) {
    beginRemoveRows(QModelIndex(), rows, now - 1);
    rows_.resize(static_cast<std::size_t>(rows));
    endRemoveRows();
  }
}

QString TMeasurementsModel::Cell(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 1 || row >= RowCount()) return {};
  return rows_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column)];
}

void TMeasurementsModel::SetCell(int column, int row, const QString& text) {
  if (column < 0 || column >= kColumns || row < 1 || row >= RowCount()) return;
  QString& cell = rows_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column)];
  if (cell == text) return;
  cell = text;
  const QModelIndex at = index(row - 1, column);
  emit dataChanged(at, at, {Qt::DisplayRole});
}

void TMeasurementsModel::Assign(std::vector<TRow> rows) {
  if (rows.size() > static_cast<std::size_t>(kMaxDataRows)) rows.resize(static_cast<std::size_t>(kMaxDataRows));
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

QString TMeasurementsModel::Header(int column) const {
  if (column < 0 || column >= kColumns) return {};
  return headers_[static_cast<std::size_t>(column)];
}

void TMeasurementsModel::SetHeader(int column, const QString& text) {
  if (column < 0 || column >= kColumns) return;
  headers_[static_cast<std::size_t>(column)] = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

int TMeasurementsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TMeasurementsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TMeasurementsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  // Numbers line up on the right, where their digits compare.
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant TMeasurementsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < kColumns && role == Qt::DisplayRole)
    return headers_[static_cast<std::size_t>(section)];
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
  return QAbstractTableModel::headerData(section, orientation, role);
}
