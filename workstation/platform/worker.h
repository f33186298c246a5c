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
//    object; Create<T>(...) builds it held and Resume() releases it;
//  - released-when-done: after Execute() returns, the user-interface thread
//    joins the thread, clears the worker's slot, runs its OnDone callback
//    and deletes the object. Until control returns to the event loop (or to
//    a wait below) a worker pointer held on that thread stays valid;
//  - one way to start with a slot: StartIn(slot, args...);
//  - waiting that cannot deadlock: WaitFor/WaitForWorkers keep running the
//    hand-overs (and other non-input events) while they wait, with an
//    optional time limit.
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
#include <thread>
#include <type_traits>
#include <utility>

class TWorker {
 public:
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  // Constructs a T and starts it.
  template <class T, class... A>
  static T* Start(A&&... args) {
    static_assert(std::is_base_of_v<TWorker, T>);
    T* worker = new T(std::forward<A>(args)...);
    worker->Resume();
    return worker;
  }
  // Constructs a T held; Resume() starts it. A held worker that is never
  // resumed is never released.
  template <class T, class... A>
  static T* Create(A&&... args) {
    static_assert(std::is_base_of_v<TWorker, T>);
    return new T(std::forward<A>(args)...);
  }
  // The way the program starts a worker: constructs a T held, stores it in
  // `slot` (CurrentThread, SearchThread, ...) and starts it. The slot is
  // cleared when the worker leaves it (LeaveSlot) or, at the latest, when it
  // is released; a slot that meanwhile holds another worker is left alone.
  template <class T, class... A>
  static T* StartIn(std::atomic<TWorker*>& slot, A&&... args) {
    T* worker = Create<T>(std::forward<A>(args)...);
    worker->slot_ = &slot;
    slot.store(worker);
    worker->Resume();
    return worker;
  }

  // Starts a held worker; does nothing for one already started.
  void Resume();
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // Runs on the user-interface thread when the worker has ended, after its
  // slot was cleared. Set it on the user-interface thread.
  void SetOnDone(std::function<void()> onDone) { onDone_ = std::move(onDone); }

  // Runs step on the user-interface thread and waits for it. False, with
  // step not run, only when there is no user-interface thread to run it (the
  // application object is gone or was never made).
  static bool Synchronize(const std::function<void()>& step);

  // Waits until the worker has ended and been released (true), or the time
  // limit in ms has passed (false; -1 waits without limit). A null worker has
  // ended; a held worker that was never resumed gives false at once. On the
  // user-interface thread the wait runs hand-overs and events other than
  // user input.
  static bool WaitFor(TWorker* worker, int timeoutMs = -1);
  // The same for every started worker.
  static bool WaitForWorkers(int timeoutMs = -1);
  // Asks every started worker to stop.
  static void TerminateAll();
  // Started workers not yet released.
  static int RunningCount();

 protected:
  TWorker();
  virtual ~TWorker();
  virtual void Execute() = 0;
  // Clears the worker's slot if it still holds this worker; from any thread.
  // The device operations do it as their last step, after unlocking.
  void LeaveSlot();

 private:
  void Run();
  static void Release(TWorker* worker);

  std::atomic<bool> terminated_{false};
  std::uint64_t id_ = 0;  // 0 until started; guarded by the hand-over lock
  std::thread thread_;
  std::atomic<TWorker*>* slot_ = nullptr;
  std::function<void()> onDone_;
};
