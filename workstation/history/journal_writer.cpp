// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_writer.h"

#include <algorithm>

namespace History {

TJournalWriter::TJournalWriter(TEnded ended, int statementMs, int mostKept)
    : ended_(std::move(ended)), statementMs_(std::max(1, statementMs)), mostKept_(mostKept) {
  writer_ = std::thread([this] { Write(); });
  watchdog_ = std::thread([this] { Watch(); });
}

TJournalWriter::~TJournalWriter() { Stop(statementMs_); }

void TJournalWriter::Begin(const TLocation& location, const TRun& run, const QString& locationError) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    ++pending_;
    beginDone_ = false;
    jobs_.push_back(TBegin{location, locationError, run});
  }
  wake_.notify_all();
}

bool TJournalWriter::WaitBegun(TRun* run, QString* error, int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return beginDone_ || stopping_; }) ||
      !beginDone_) {
    *error = QStringLiteral("История не ответила за %1 с").arg(timeoutMs / 1000);
    return false;
  }
  if (!beginError_.isEmpty()) return *error = beginError_, false;
  *run = begun_;
  return true;
}

void TJournalWriter::Append(const TRunRow& row) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(row);
    ++queuedRows_;
    ++state_.waiting;
  }
  wake_.notify_all();
}

void TJournalWriter::End(TRunEnd how) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(TEnd{how});
  }
  wake_.notify_all();
}

TWriterState TJournalWriter::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

int TJournalWriter::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

bool TJournalWriter::Stop(int withinMs, QString* error, QString* saved) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      stopBy_ = TClock::now() + std::chrono::milliseconds(std::max(0, withinMs));
    }
  }
  wake_.notify_all();
  {
    // A statement under way gets the stop's deadline if that is sooner.
    std::lock_guard lock(guardMutex_);
    if (inside_) deadline_ = std::min(deadline_, stopBy_);
  }
  guardWake_.notify_all();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard lock(guardMutex_);
    watching_ = false;
  }
  guardWake_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  std::lock_guard lock(mutex_);
  if (error) *error = stopError_;
  if (saved) *saved = saved_;
  return stopError_.isEmpty();
}

bool TJournalWriter::Guarded(const std::function<bool()>& work) {
  {
    std::lock_guard lock(guardMutex_);
    cancel_ = journal_ ? journal_->Canceller() : std::function<void()>();
    TClock::time_point stopBy;
    {
      std::lock_guard state(mutex_);
      stopBy = stopBy_;
    }
    deadline_ = std::min(TClock::now() + std::chrono::milliseconds(statementMs_), stopBy);
    inside_ = true;
  }
  guardWake_.notify_all();
  const bool done = work();
  {
    std::lock_guard lock(guardMutex_);
    inside_ = false;
    cancel_ = nullptr;
  }
  return done;
}

void TJournalWriter::Watch() {
  std::unique_lock lock(guardMutex_);
  while (watching_) {
    if (!inside_) {
      guardWake_.wait(lock);
      continue;
    }
    if (TClock::now() < deadline_) {
      guardWake_.wait_until(lock, deadline_);
      continue;
    }
    // Past the deadline: cut it short, again until the work gives up (a
    // file's interruption only reaches a statement already running).
    if (cancel_) cancel_();
    guardWake_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void TJournalWriter::Publish(const QString& failure) {
  std::lock_guard lock(mutex_);
  state_.runId = journal_ ? journal_->RunId() : 0;
  state_.waiting = queuedRows_ + (journal_ ? journal_->RowsWaiting() : 0);
  state_.dropped = journal_ ? journal_->RowsDropped() : 0;
  state_.failure = failure;
}

void TJournalWriter::Write() {
  TRun run;            // the run being written
  QString failure;     // the first reason its rows may not all reach the history
  QString waitingWhy;  // why rows wait now
  bool begun = false;
  const auto endRun = [&](TRunEnd how, bool stopping) {
    QString why = failure;
    if (begun) {
      const bool past = [&] {
        std::lock_guard lock(mutex_);
        return stopping && TClock::now() >= stopBy_;
      }();
      if (past || !Guarded([&] { return journal_->Reconnect(); }) || !Guarded([&] { return journal_->End(how); })) {
        if (why.isEmpty()) why = journal_->ErrorText();
        QString file;
        const bool kept = journal_->SaveUnwritten(how, &file);
        if (kept)
          why += QStringLiteral("; строки сохранены в файле %1 и будут записаны в историю при следующем запуске").arg(file);
        else
          why += QStringLiteral("; %1").arg(journal_->ErrorText());
        std::lock_guard lock(mutex_);
        (kept ? saved_ : stopError_) = kept ? file : journal_->ErrorText();
      } else {
        why.clear();  // everything reached the history in the end
      }
    }
    journal_.reset();
    begun = false;
    waitingWhy.clear();
    Publish({});
    if (ended_) ended_(run, why);
    std::lock_guard lock(mutex_);
    --pending_;
  };

  for (;;) {
    std::deque<TJob> jobs;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      // Rows waiting are committed when due even while no new one comes.
      const qint64 due = journal_ && journal_->RowsWaiting() > 0 ? std::max<qint64>(journal_->DueInMs(), 1) : -1;
      const auto ready = [this] { return stopping_ || !jobs_.empty(); };
      if (due < 0)
        wake_.wait(lock, ready);
      else
        wake_.wait_for(lock, std::chrono::milliseconds(due), ready);
      stopping = stopping_;
      jobs.swap(jobs_);
    }
    for (TJob& job : jobs) {
      if (auto* begin = std::get_if<TBegin>(&job)) {
        if (journal_) endRun(TRunEnd::Stopped, stopping);
        journal_ = std::make_unique<TMeasurementJournal>(std::function<qint64()>{}, mostKept_);
        run = begin->run;
        failure.clear();
        if (!begin->locationError.isEmpty())
          failure = begin->locationError;
        else if (Guarded([&] { return journal_->Open(begin->location) && journal_->Begin(&run); }))
          begun = true, journal_->HoldCommits(true);
        else
          failure = journal_->ErrorText();
        std::lock_guard lock(mutex_);
        beginDone_ = true;
        begun_ = run;
        beginError_ = failure;
        wake_.notify_all();
      } else if (auto* row = std::get_if<TRunRow>(&job)) {
        {
          std::lock_guard lock(mutex_);
          --queuedRows_;
        }
        if (!begun) continue;
        // Commits are this loop's, each under its deadline.
        if (!journal_->Append(*row)) waitingWhy = journal_->ErrorText();
      } else if (auto* end = std::get_if<TEnd>(&job)) {
        if (journal_) endRun(end->how, stopping);
      }
    }
    // A failed commit keeps the rows waiting for the next attempt a second
    // later. The connection is made anew apart from the commit, so that a
    // cut never reaches a connection made meanwhile.
    if (journal_ && begun && !stopping && journal_->RowsWaiting() > 0 && journal_->DueInMs() <= 0) {
      if (Guarded([&] { return journal_->Reconnect(); }) && Guarded([&] { return journal_->Flush(); }))
        waitingWhy.clear();
      else
        waitingWhy = journal_->ErrorText();
    }
    if (journal_ && begun && journal_->RowsWaiting() == 0) waitingWhy.clear();
    Publish(waitingWhy);
    if (stopping) break;
  }

  // The program ends during a run: what came is committed if it can be
  // within the stop's time, else kept for the next start; the run stays
  // open (its owner is gone at the next start).
  if (journal_ && begun) {
    const bool inTime = [&] {
      std::lock_guard lock(mutex_);
      return TClock::now() < stopBy_;
    }();
    if (!inTime || !Guarded([&] { return journal_->Reconnect(); }) || !Guarded([&] { return journal_->Flush(); })) {
      QString file;
      const bool kept = journal_->SaveUnwritten(TRunEnd::Open, &file);
      std::lock_guard lock(mutex_);
      if (kept)
        saved_ = file;
      else
        stopError_ = journal_->ErrorText();
    }
  }
  journal_.reset();
  Publish({});
}

}  // namespace History
