// SPDX-License-Identifier: GPL-3.0-or-later
// The one base of every worker that talks to the instrument off the
// user-interface thread. It gives:
//  - a stop request: Terminate() sets a flag that a looping Execute() tests
//    with Terminated() once per pass (nothing is interrupted by force);
//  - a synchronous hand-over to the user-interface thread: Synchronize(step)
//    runs step there and returns when it has run, so a worker reads and sets
//    controls only through it; on the user-interface thread it runs at once;
//    an exception thrown by step comes out of Synchronize in the caller;
//  - created-running semantics: Start<T>(args...) constructs T completely and
//    only then starts its thread, so Execute() never sees a half-built
//    object; Create<T>(...) builds it held and Resume(held) starts it;
//  - one way to start with a slot: StartIn(slot, args...);
//  - waiting that cannot deadlock: WaitFor/WaitForWorkers keep running the
//    hand-overs (and other non-input events) while they wait, with an
//    optional time limit.
//
// Lifetime. A held worker belongs to its std::unique_ptr. A started worker
// belongs to the registry of live workers, and nothing else holds it: the
// program names it by a TWorkerHandle (its id) or through its TWorkerSlot,
// whose operations look it up under the registry's lock and do nothing once
// it is gone. After Execute() returns, the user-interface thread joins the
// thread, clears the slot, runs OnDone and frees the worker. A worker that
// ends with no application object left is joined and freed, without its slot
// and OnDone, by the next wait (or RunningCount), or at the latest when the
// registry goes at exit, which asks the workers left to stop and joins them.
//
// Each worker runs on a std::thread without an event loop: Execute() is a
// plain sequence, and everything the program's windows need goes through
// Synchronize. The synchronisation is std::mutex/condition_variable and
// std::thread join, which ThreadSanitizer sees; Qt only carries a wake-up
// call to the user-interface thread. The user-interface thread is the thread
// of the QCoreApplication; construct, start and wait for workers there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

class TWorker;

// Names one started worker by its id; copies freely and never dangles. An
// empty handle names no worker (one that has ended).
class TWorkerHandle {
 public:
  TWorkerHandle() = default;
  bool Empty() const { return id_ == 0; }
  // Asks the worker to stop; nothing once it has been released.
  void Terminate() const;
  // Runs step(worker) under the registry's lock when the worker is still
  // there and is a W; true when it ran. The step must be short and must not
  // hand over, wait, or start or stop a worker through the registry.
  template <class W, class F>
  bool With(F&& step) const;
  friend bool operator==(const TWorkerHandle&, const TWorkerHandle&) = default;

 private:
  friend class TWorker;
  friend class TWorkerSlot;
  friend class TWorkerRegistry;
  explicit TWorkerHandle(std::uint64_t id) : id_(id) {}
  std::uint64_t id_ = 0;
};

// The place the program keeps the worker of one kind of operation (the
// shell's CurrentThread, SearchThread, ...). A worker started with
// TWorker::StartIn holds the slot until it leaves it (LeaveSlot) or, at the
// latest, until it is released; any thread may ask. A slot outlives the
// workers started in it.
class TWorkerSlot {
 public:
  TWorkerSlot() = default;
  TWorkerSlot(const TWorkerSlot&) = delete;
  TWorkerSlot& operator=(const TWorkerSlot&) = delete;

  // A worker holds the slot.
  bool Busy() const { return id_.load() != 0; }
  // The worker holding the slot now; empty when none does.
  TWorkerHandle Worker() const { return TWorkerHandle(id_.load()); }
  // Asks the slot's worker to stop; nothing when the slot is empty.
  void Terminate() const { Worker().Terminate(); }
  // TWorkerHandle::With for the slot's worker.
  template <class W, class F>
  bool With(F&& step) const {
    return Worker().With<W>(std::forward<F>(step));
  }

 private:
  friend class TWorker;
  friend class TWorkerRegistry;
  std::atomic<std::uint64_t> id_{0};
};

class TWorker {
 public:
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;
  virtual ~TWorker();

  // Constructs a T and starts it.
  template <class T, class... A>
  static TWorkerHandle Start(A&&... args) {
    return Resume(Create<T>(std::forward<A>(args)...));
  }
  // Constructs a T held: no thread runs until Resume; dropping it frees it.
  template <class T, class... A>
  static std::unique_ptr<T> Create(A&&... args) {
    static_assert(std::is_base_of_v<TWorker, T>);
    return std::make_unique<T>(std::forward<A>(args)...);
  }
  // Hands a held worker to the registry and starts its thread; an empty
  // handle for a null one.
  static TWorkerHandle Resume(std::unique_ptr<TWorker> held);
  // The way the program starts a worker: constructs a T, puts it in `slot`
  // and starts it. The slot is cleared when the worker leaves it (LeaveSlot)
  // or, at the latest, when it is released; a slot that meanwhile holds
  // another worker is left alone.
  template <class T, class... A>
  static TWorkerHandle StartIn(TWorkerSlot& slot, A&&... args) {
    std::unique_ptr<TWorker> worker = Create<T>(std::forward<A>(args)...);
    worker->slot_ = &slot;
    return Resume(std::move(worker));
  }

  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // Runs on the user-interface thread when the worker has ended, after its
  // slot was cleared. Set it on the user-interface thread (on a held worker,
  // or through With).
  void SetOnDone(std::function<void()> onDone) { onDone_ = std::move(onDone); }

  // Runs step on the user-interface thread and waits for it. False, with
  // step not run, only when there is no user-interface thread to run it (the
  // application object is gone or was never made).
  static bool Synchronize(const std::function<void()>& step);

  // Waits until the worker has ended and been freed (true), or the time
  // limit in ms has passed (false; -1 waits without limit). An empty handle
  // has ended. On the user-interface thread the wait runs hand-overs and
  // events other than user input.
  static bool WaitFor(TWorkerHandle worker, int timeoutMs = -1);
  // The same for the worker the slot holds now (true at once for none).
  static bool WaitFor(const TWorkerSlot& slot, int timeoutMs = -1) { return WaitFor(slot.Worker(), timeoutMs); }
  // The same for every started worker.
  static bool WaitForWorkers(int timeoutMs = -1);
  // Asks every started worker to stop.
  static void TerminateAll();
  // Started workers not yet freed.
  static int RunningCount();

 protected:
  TWorker();
  virtual void Execute() = 0;
  // Clears the worker's slot if it still holds this worker; from any thread.
  // The device operations do it as their last step, after unlocking.
  void LeaveSlot();

 private:
  friend class TWorkerHandle;
  friend class TWorkerRegistry;  // the owner, in worker.cpp
  void Run();
  // Runs step on the live worker `id` under the registry's lock.
  static bool WithLive(std::uint64_t id, const std::function<bool(TWorker&)>& step);

  std::atomic<bool> terminated_{false};
  std::uint64_t id_ = 0;  // 0 until started; set under the registry's lock
  std::thread thread_;
  TWorkerSlot* slot_ = nullptr;
  std::function<void()> onDone_;
};

template <class W, class F>
bool TWorkerHandle::With(F&& step) const {
  static_assert(std::is_base_of_v<TWorker, W>);
  if (Empty()) return false;
  return TWorker::WithLive(id_, [&step](TWorker& worker) {
    auto* typed = dynamic_cast<W*>(&worker);
    if (typed == nullptr) return false;
    step(*typed);
    return true;
  });
}
