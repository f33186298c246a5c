// SPDX-License-Identifier: GPL-3.0-or-later
#include "work_deadline.h"

#include <chrono>

namespace History {

TWorkDeadline::TWorkDeadline(std::function<void()> cancel, int milliseconds) {
  if (!cancel) return;
  watcher_ = std::thread([this, cancel = std::move(cancel), milliseconds] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended_; })) return;
    // A file's interruption only reaches a statement already running: cut
    // again until the work gives up.
    do {
      fired_ = true;
      cancel();
    } while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_; }));
  });
}

TWorkDeadline::~TWorkDeadline() {
  if (!watcher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

}  // namespace History
