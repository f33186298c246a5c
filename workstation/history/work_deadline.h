// SPDX-License-Identifier: GPL-3.0-or-later
// A deadline for one piece of a store's work on the caller's thread: past
// it, another thread calls the store's canceller (THistoryStore::Canceller:
// a server's connection shut, a file's statement or its wait for a lock
// interrupted), again every 50 ms until the piece ends. Nothing waits on a
// server that stopped answering for longer than the deadline.
//
//   {
//     TWorkDeadline deadline(store.Canceller(), 5000);
//     ok = store.Something();
//     if (deadline.Fired()) ... the work was cut short ...
//   }
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace History {

class TWorkDeadline {
 public:
  // An empty canceller makes a deadline that never fires.
  TWorkDeadline(std::function<void()> cancel, int milliseconds);
  ~TWorkDeadline();
  TWorkDeadline(const TWorkDeadline&) = delete;
  TWorkDeadline& operator=(const TWorkDeadline&) = delete;

  // Whether the work was cut short.
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ended_ = false;
  std::atomic<bool> fired_{false};
  std::thread watcher_;
};

}  // namespace History
