// SPDX-License-Identifier: GPL-3.0-or-later
// THistoryModel: the records of a selection of the history, as the archive
// table shows them (its eleven columns), for a QTableView. The count comes
// from the history at once; the rows come a page at a time when the view
// asks for them, so a million records scroll without being loaded: a few
// pages are kept, the oldest dropped first. The page after one kept is
// asked for as the rows after its last; any other by its place.
//
// The history (history/history_store.h) belongs to the window that opened
// it, on the user-interface thread; the model only reads through it.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <array>
#include <optional>

#include "history/history_store.h"
#include "instrument/excursions.h"

class THistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 200;
  static constexpr int kPagesKept = 16;

  explicit THistoryModel(QObject* parent = nullptr);

  // A new selection (null store: nothing). False, with the reason in the
  // store's ErrorText(), when the history cannot count it.
  bool SetSelection(History::THistoryStore* store, const History::TFilter& filter);
  const History::TFilter& Filter() const { return filter_; }
  // The set that judges channel 1 or 2 of the selection (none: no marks): a
  // reading beyond it shows in red with "▲" or "▼", never by colour alone.
  void SetLimits(int channel, std::optional<Limits::TLimitSet> set);
  qint64 Total() const { return total_; }
  // The pages fetched from the history so far (for tests and measuring).
  int Fetches() const { return fetches_; }
  // The stored row behind a table row; null when it cannot be read.
  const History::THistoryRow* Row(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const QList<History::THistoryRow>* Page(qint64 page) const;

  History::THistoryStore* store_ = nullptr;
  History::TFilter filter_;
  std::array<std::optional<Limits::TLimitSet>, 2> limits_;
  // Beyond channel `c`'s set: 1 above, -1 below, 0 inside or not judged.
  int Beyond(const History::THistoryRow& row, int c) const;
  qint64 total_ = 0;
  mutable QHash<qint64, QList<History::THistoryRow>> pages_;
  mutable QList<qint64> order_;  // pages kept, oldest first
  mutable int fetches_ = 0;
};
