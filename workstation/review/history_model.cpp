// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_model.h"

#include <limits>

#include <QColor>

#include "instrument/archive_record.h"
#include "instrument/sensor_names.h"

// Presents a filtered selection of the history store as a table whose rows are read on demand, one
// page at a time. SetSelection resets the model and asks the store how many rows match. Row and
// data then fetch the page that holds a row, keeping at most kPagesKept pages and dropping the
// earliest fetched. SetLimits keeps one limit set per channel, and Beyond judges a reading against
// it so that data can colour, mark and explain readings outside the set. The model holds only a
// pointer to the store.
THistoryModel::THistoryModel(QObject* parent) : QAbstractTableModel(parent) { setObjectName("HistoryModel"); }

bool THistoryModel::SetSelection(History::THistoryStore* store, const History::TFilter& filter) {
  beginResetModel();
  store_ = store;
  filter_ = filter;
  total_ = 0;
  pages_.clear();
  order_.clear();
  bool ok = true;
  if (store_ && store_->IsOpen()) {
    ok = store_->Count(filter_, &total_);
    // A failed count leaves the model empty and returns false.
    if (!ok) total_ = 0;
  }
  endResetModel();
  return ok;
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A view counts rows in int; a selection beyond that shows its beginning.
  return static_cast<int>(std::min<qint64>(total_, std::numeric_limits<int>::max()));
}

int THistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Archive::kColumns; }

const QList<History::THistoryRow>* THistoryModel::Page(qint64 page) const {
  if (auto it = pages_.constFind(page); it != pages_.constEnd()) return &it.value();
  if (!store_ || !store_->IsOpen()) return nullptr;
  QList<History::THistoryRow> rows;
  ++fetches_;
  // Scrolling on: the page after a full page kept is found by that page's
  // last row; a jump, by its place.
  const auto before = pages_.constFind(page - 1);
  // A full page before this one, already kept, lets the store continue from that page's last row.
  // A short page there ends the selection, so the read goes by offset: with page 2 kept and full,
  // page 3 comes by RowsAfter, while a jump to page 9 reads from offset 9 × kPageRows.
  const bool next = before != pages_.constEnd() && before->size() == kPageRows;
  if (!(next ? store_->RowsAfter(filter_, before->last(), kPageRows, &rows)
             : store_->Rows(filter_, page * kPageRows, kPageRows, &rows)))
    return nullptr;
  // order_ lists the pages in the order they were fetched, so the oldest fetch is dropped whether
  // or not it was used recently.
  if (order_.size() >= kPagesKept) pages_.remove(order_.takeFirst());
  order_ << page;
  return &pages_.insert(page, std::move(rows)).value();
}

const History::THistoryRow* THistoryModel::Row(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  const QList<History::THistoryRow>* page = Page(row / kPageRows);
  const int at = row % kPageRows;
  // A page shorter than the row's place in it gives null rather than reading past its end.
  return page && at < page->size() ? &page->at(at) : nullptr;
}

void THistoryModel::SetLimits(int channel, std::optional<Limits::TLimitSet> set) {
  // Channel 2 uses slot 1 and any other channel uses slot 0; every cell is then reported changed
  // so the colours and marks are redrawn.
  limits_[std::size_t(channel == 2 ? 1 : 0)] = std::move(set);
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int THistoryModel::Beyond(const History::THistoryRow& row, int c) const {
  const std::optional<Limits::TLimitSet>& set = limits_[std::size_t(c)];
  const Archive::TChannelEntry& entry = row.record.channels[std::size_t(c)];
  // Only a real value is judged, and only when its unit matches the set's unit; a set with no unit
  // accepts any unit. The high limit is checked before the low one.
  if (!set || Archive::ReadingOf(entry) != Archive::TReading::Value ||
      (!set->unit.isEmpty() && UnitNames::Name(entry.Unit()) != set->unit))
    return 0;
  if (set->high && entry.value > *set->high) return 1;
  if (set->low && entry.value < *set->low) return -1;
  return 0;
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole) return {};
  const History::THistoryRow* row = Row(index.row());
  if (!row) return {};
  // The readings' columns, channel 1 and 2.
  const int channel = index.column() == 5 ? 0 : index.column() == 8 ? 1 : -1;
  const int beyond = channel >= 0 ? Beyond(*row, channel) : 0;
  if (role == Qt::ForegroundRole) return beyond != 0 ? QVariant(QColor(0xb0, 0, 0)) : QVariant();
  if (role == Qt::ToolTipRole) {
    if (beyond != 0)
      return beyond > 0 ? QStringLiteral("Выше верхней границы") : QStringLiteral("Ниже нижней границы");
    // The record's checksum warning appears only when the reading is not outside its limits,
    // because the limit tooltip takes its place.
    return row->crcOk ? QVariant() : QVariant(QStringLiteral("Контрольная сумма записи не совпадает"));
  }
  // The archive table's cells; "№" is the record's place in the instrument's
  // archive when it was first read.
  const QStringList cells = Archive::Cells(row->position, row->record);
  const QString cell = index.column() < cells.size() ? cells[index.column()] : QString();
  // A reading outside its limits keeps its text, with ▲ added above the set or ▼ below it.
  return beyond == 0 ? cell : cell + (beyond > 0 ? QStringLiteral(" ▲") : QStringLiteral(" ▼"));
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  const QStringList headers = Archive::Headers();
  return section >= 0 && section < headers.size() ? headers[section] : QVariant();
}
