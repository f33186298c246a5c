// SPDX-License-Identifier: GPL-3.0-or-later
// A worker that holds a slot until it is released, doing nothing else: the
// program sees a worker run (the port busy) without any exchange.
#pragma once

#include <chrono>
#include <thread>

#include "platform/worker.h"

class TBusySlot {
 public:
  explicit TBusySlot(TWorkerSlot& slot) : worker_(TWorker::StartIn<TIdle>(slot)) {}
  ~TBusySlot() { Release(); }
  TBusySlot(const TBusySlot&) = delete;
  TBusySlot& operator=(const TBusySlot&) = delete;

  // Stops the worker and waits until it has left the slot and been freed.
  void Release() {
    worker_.Terminate();
    TWorker::WaitFor(worker_);
  }

 private:
  class TIdle : public TWorker {
    void Execute() override {
      while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  TWorkerHandle worker_;
};
