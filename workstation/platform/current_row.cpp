// SPDX-License-Identifier: GPL-3.0-or-later
#include "current_row.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <utility>

#include "long_table_view.h"

TCurrentRow::TCurrentRow(QTableView* view) : QObject(view), view_(view) {}

void TCurrentRow::Set(int row) {
  // A nonzero pending_ means a step is already queued; the new row only replaces it, so a burst of
  // calls costs one placement.
  const bool queued = pending_ != 0;
  pending_ = row;
  if (queued) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // pending_ is cleared before placing, so a Set made from here on queues a new step; rows
        // count from 1, hence current - 1.
        const int current = std::exchange(pending_, 0);
        if (auto* table = qobject_cast<TLongTableView*>(view_)) return table->SetCurrentRow(current - 1);
        const QModelIndex index = view_->model() ? view_->model()->index(current - 1, 0) : QModelIndex();
        if (!index.isValid()) return;
        view_->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->scrollTo(index);
      },
      Qt::QueuedConnection);
}
