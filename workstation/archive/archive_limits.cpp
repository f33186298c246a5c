// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_limits.h"

#include <QColor>

#include "history/excursion_query.h"
#include "instrument/archive_record.h"
#include "instrument/number_format.h"

namespace {

// The readings' columns of channel 1 and 2.
constexpr int kReadingColumn[] = {5, 8};
// Column 2 holds the object name that keys the limits, and columns 5 and 8 hold the readings of
// channels 1 and 2.
constexpr int kObjectColumn = 2;

}  // namespace

TObjectLimits ObjectLimits(const History::TLocation& location, const QStringList& objects, int instrument) {
  TObjectLimits found;
  History::TLimitStore limits;
  // An empty object list or an unreadable store gives an empty map; once applied, that map clears
  // every mark in the table.
  if (objects.isEmpty() || !limits.Open(location, History::TAccess::Read)) return found;
  for (const QString& object : objects) {
    std::array<std::optional<Limits::TLimitSet>, 2> sets;
    for (int ch = 1; ch <= 2; ++ch) {
      History::TNamedLimitSet set;
      bool judged = false;
      QString error;
      // Only a set that actually judges is kept. A lookup error just leaves that channel unset.
      if (History::SetThatJudges(limits, object, instrument, ch, &set, &judged, &error) && judged)
        sets[std::size_t(ch - 1)] = set.set;
    }
    // Objects with neither channel judged are left out, so Beyond finds no entry for them.
    if (sets[0] || sets[1]) found.insert(object, sets);
  }
  return found;
}

TLimitsLookup::TLimitsLookup(QObject* parent) : QObject(parent), thread_([this] { Run(); }) {}

TLimitsLookup::~TLimitsLookup() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    // A waiting request is dropped, and Run checks ending_ before anything else. A lookup already
    // under way therefore finishes, but no new one starts.
    request_.reset();
  }
  wake_.notify_all();
  thread_.join();
}

void TLimitsLookup::Start(const History::TLocation& location, const QStringList& objects, int instrument) {
  ++pending_;
  {
    std::lock_guard lock(mutex_);
    // One still waiting is replaced and counts no longer.
    if (request_) --pending_;
    request_ = TRequest{location, objects, instrument};
  }
  wake_.notify_all();
}

void TLimitsLookup::Run() {
  for (;;) {
    TRequest request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || request_; });
      if (ending_) return;
      request = std::move(*request_);
      request_.reset();
    }
    TObjectLimits found = ObjectLimits(request.location, request.objects, request.instrument);
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(found));
    }
    QMetaObject::invokeMethod(this, "TakeResult", Qt::QueuedConnection);
  }
}

void TLimitsLookup::TakeResult() {
  for (;;) {
    TObjectLimits found;
    bool latest = false;
    {
      std::lock_guard lock(mutex_);
      if (results_.empty()) return;
      found = std::move(results_.front());
      results_.pop_front();
      // A result counts as latest only when nothing follows it in the queue and no request waits.
      // Earlier results are discarded but still decrement pending_. A request already taken by Run
      // can still follow, and its Found then replaces this one.
      latest = results_.empty() && !request_;
    }
    --pending_;
    if (latest) emit Found(found);
  }
}

void TArchiveModel::SetLimits(TObjectLimits limits) {
  limits_ = std::move(limits);
  // Only the reading columns change their display, so only those columns are repainted, over every
  // row.
  if (rowCount() > 0)
    for (const int column : kReadingColumn) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int TArchiveModel::Beyond(int column, int row) const {
  // Any column other than the two reading columns is never judged.
  const int channel = column == kReadingColumn[0] ? 0 : column == kReadingColumn[1] ? 1 : -1;
  if (channel < 0 || limits_.isEmpty()) return 0;
  const auto it = limits_.constFind(Cell(kObjectColumn, row));
  if (it == limits_.constEnd()) return 0;
  const std::optional<Limits::TLimitSet>& set = (*it)[std::size_t(channel)];
  if (!set) return 0;
  // "21.0383 °C": the number and the unit; "ошибка" and "---" are no value.
  const QString cell = Cell(column, row);
  double value = 0;
  // For example, "21.0383 °C": section 0 "21.0383" parses and section 1 "°C" must equal the set's
  // unit; "---" fails to parse and is left unmarked.
  if (!ParseNumber(cell.section(QLatin1Char(' '), 0, 0), value)) return 0;
  if (!set->unit.isEmpty() && cell.section(QLatin1Char(' '), 1) != set->unit) return 0;
  if (set->high && value > *set->high) return 1;
  if (set->low && value < *set->low) return -1;
  return 0;
}

QVariant TArchiveModel::data(const QModelIndex& index, int role) const {
  if (index.isValid() && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ForegroundRole ||
                          role == Qt::ToolTipRole)) {
    // View row 0 is record row 1 in the model's terms, because model row 0 is the header.
    if (const int beyond = Beyond(index.column(), index.row() + 1); beyond != 0) {
      if (role == Qt::ForegroundRole) return QColor(0xb0, 0, 0);
      if (role == Qt::ToolTipRole)
        return beyond > 0 ? QStringLiteral("Выше верхней границы") : QStringLiteral("Ниже нижней границы");
      // Only the displayed text gets the arrow; Cell, which copying, charting and export read,
      // stays as it was read.
      return Cell(index.column(), index.row() + 1) + (beyond > 0 ? QStringLiteral(" ▲") : QStringLiteral(" ▼"));
    }
  }
  return TStringGridModel::data(index, role);
}
