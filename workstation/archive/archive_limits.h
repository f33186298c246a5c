// SPDX-License-Identifier: GPL-3.0-or-later
// Limits on the archive page: the sets that judge the objects of the table
// (the object's set, else the one of the instrument's channel whose number
// the configuration page read), looked up on a thread of their own
// (TLimitsLookup), and the
// table's model that marks a reading beyond its object's set in red with
// "▲" or "▼" (never by colour alone). The cells themselves stay as read:
// what is copied, charted or exported carries no mark.
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "history/history_store.h"
#include "instrument/excursions.h"
#include "platform/string_grid_model.h"

// Each object's sets, channel 1 and 2 (none: not judged).
using TObjectLimits = QHash<QString, std::array<std::optional<Limits::TLimitSet>, 2>>;

// The sets of `objects` in the history at `location`; empty when it cannot
// be read. Any thread.
TObjectLimits ObjectLimits(const History::TLocation& location, const QStringList& objects, int instrument);

// The lookups, one after another on the lookup's thread: a request made
// while one is under way replaces any still waiting (the latest wins).
// Requests and results cross the threads under mutex_ only; Qt carries just
// the wake-up call, so the order is plain to the thread checker.
class TLimitsLookup : public QObject {
  Q_OBJECT

 public:
  explicit TLimitsLookup(QObject* parent = nullptr);
  ~TLimitsLookup() override;  // waits for the lookup under way

  // User-interface thread.
  void Start(const History::TLocation& location, const QStringList& objects, int instrument);
  // No request waiting or under way, and every result taken.
  bool Idle() const { return pending_ == 0; }

 signals:
  // On the user-interface thread, for the latest request.
  void Found(const TObjectLimits& limits);

 private slots:
  void TakeResult();

 private:
  struct TRequest {
    History::TLocation location;
    QStringList objects;
    int instrument = 0;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TRequest> request_;
  std::deque<TObjectLimits> results_;
  bool ending_ = false;
  int pending_ = 0;  // user-interface thread
  std::thread thread_;
};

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
