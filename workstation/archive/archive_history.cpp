// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_history.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

#include "exchange/boxes.h"

THistoryKeeper::THistoryKeeper(QObject* parent) : QObject(parent) {
  setObjectName("HistoryKeeper");
  // The worker thread starts at once and sleeps on wake_ in Run until a job or the end arrives; it
  // lives until the destructor joins it.
  thread_ = std::thread([this] { Run(); });
}

THistoryKeeper::~THistoryKeeper() {
  {
    std::lock_guard lock(mutex_);
    // ending_ is set under the mutex so Run's wait predicate cannot miss it. Run returns only once
    // jobs_ is empty, so join waits until every job already handed over has been stored.
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void THistoryKeeper::Keep(TJob job) {
  if (job.records.isEmpty()) return;
  // pending_ counts a job from here until Done; it is touched only on the user-interface thread,
  // so it needs no lock. Jobs with no records are dropped above and never counted.
  ++pending_;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void THistoryKeeper::Run() {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      // What was handed over is stored before the thread ends.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    TResult result;
    result.source = job.download.source;
    // A location that could not be resolved is reported as the failure without opening any store.
    if (!job.locationError.isEmpty()) {
      result.error = job.locationError;
    } else {
      // The store is opened and closed again for each job on this thread, so no connection
      // outlives a job.
      History::THistoryStore store;
      // If Open fails, StoreDownload is skipped, and the error text is taken from the store either
      // way.
      result.stored = store.Open(job.location) &&
                      store.StoreDownload(job.download, job.records, &result.counts, job.positions);
      if (!result.stored) result.error = store.ErrorText();
      store.Close();
    }
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    // Several results may be queued before one of these calls runs; TakeResults drains them all,
    // so a later call finds the queue empty and returns.
    QMetaObject::invokeMethod(this, "TakeResults", Qt::QueuedConnection);
  }
}

void THistoryKeeper::TakeResults() {
  for (;;) {
    TResult result;
    {
      std::lock_guard lock(mutex_);
      if (results_.empty()) return;
      result = std::move(results_.front());
      results_.pop_front();
    }
    // Done runs outside the lock, so the worker can push further results while the warning is
    // shown.
    Done(result);
  }
}

QString THistoryKeeper::FailureText(const TResult& result) {
  QString reason = result.error.trimmed();
  // For example, "база заблокирована" becomes "база заблокирована."; a reason that already ends
  // with a full stop is left unchanged.
  if (!reason.endsWith('.')) reason += '.';
  if (result.source == History::TSource::Clearing)
    return QStringLiteral("Записи, считанные из прибора перед очисткой архива, не сохранены в истории архива.\r"
                          "Причина: %1\r"
                          "Записи сохранены в файле копии архива; их можно добавить в историю позже "
                          "командой vks4250 history import.")
        .arg(reason);
  return QStringLiteral("Считанные записи архива не сохранены в истории архива.\r"
                        "Причина: %1\r"
                        "Записи остаются в таблице архива; перенесите их в Excel, чтобы позже добавить "
                        "в историю командой vks4250 history import.")
      .arg(reason);
}

void THistoryKeeper::Done(const TResult& result) {
  // The operation's own boxes came first: the keeper gets a download once
  // the operation has ended.
  if (!result.stored) ShowBox(FailureText(result), QStringLiteral("ПРЕДУПРЕЖДЕНИЕ"), TBoxIcon::Warning);
  // The count drops only after the warning, so WaitIdle does not return before a failure has been
  // shown.
  --pending_;
  emit Stored(result);
}

bool THistoryKeeper::WaitIdle(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (pending_ > 0) {
    if (deadline.hasExpired()) return false;
    // Processing events lets the queued TakeResults run. Each wait lasts at most 50 ms, so the
    // deadline is checked at least that often.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}
