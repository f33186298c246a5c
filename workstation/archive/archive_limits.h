// SPDX-License-Identifier: GPL-3.0-or-later
// Limits on the archive page: the sets that judge the objects of the table
// (the object's set, else the one of the instrument's channel whose number
// the configuration page read), looked up off the window's thread, and the
// table's model that marks a reading beyond its object's set in red with
// "▲" or "▼" (never by colour alone). The cells themselves stay as read:
// what is copied, charted or exported carries no mark.
#pragma once

#include <QHash>
#include <QStringList>
#include <array>
#include <optional>

#include "history/history_store.h"
#include "instrument/excursions.h"
#include "platform/string_grid_model.h"

// Each object's sets, channel 1 and 2 (none: not judged).
using TObjectLimits = QHash<QString, std::array<std::optional<Limits::TLimitSet>, 2>>;

// The sets of `objects` in the history at `location`; empty when it cannot
// be read. Any thread.
TObjectLimits ObjectLimits(const History::TLocation& location, const QStringList& objects, int instrument);

class TArchiveModel : public TStringGridModel {
  Q_OBJECT

 public:
  using TStringGridModel::TStringGridModel;

  void SetLimits(TObjectLimits limits);
  const TObjectLimits& Limits() const { return limits_; }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  // 1 above, -1 below, 0 inside or not judged; `row` from 1.
  int Beyond(int column, int row) const;

  TObjectLimits limits_;
};
