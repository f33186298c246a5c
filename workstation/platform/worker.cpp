// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// One step waiting for the user-interface thread: a Synchronize call or the
// release of a worker that has ended.
struct THandover {
  std::function<void()> step;
  bool done = false;  // ran, or was dropped because the application went away
  bool ran = false;
  std::exception_ptr error;
};

class TDispatcher;

// Set when the registry has gone at exit; a dispatcher that goes after it
// has nothing to tell.
std::atomic<bool> registryGone{false};

}  // namespace

// The owner of every started worker, and everything the threads share,
// under one lock. A function-local static: at exit it asks the workers left
// to stop, joins and frees them.
class TWorkerRegistry {
 public:
  enum class TState { Running, Ended, Releasing };
  struct TEntry {
    std::unique_ptr<TWorker> worker;  // null while it is being destroyed
    TState state = TState::Running;
    // Ended with no user-interface thread: freed by whoever waits next,
    // without its slot and OnDone, which belong to windows that are gone.
    bool orphan = false;
  };

  ~TWorkerRegistry();

  TWorkerHandle Adopt(std::unique_ptr<TWorker> held);
  // The last step of a worker's thread.
  void Ended(TWorker& worker);
  // The release of an ended worker on the user-interface thread: join, slot,
  // OnDone, free.
  void ReleaseOnUi(std::uint64_t id);
  // Joins and frees the orphans; any thread but their own.
  void ReapOrphans();
  // The user-interface thread is gone: queued hand-overs are dropped (their
  // waiters get false) and the ended workers waiting for their release
  // become orphans. Caller holds the lock.
  void DropDispatcherLocked();
  // Caller holds the lock and has checked that the dispatcher exists.
  void QueueLocked(std::shared_ptr<THandover> handover);
  bool IsUiThreadLocked() const { return dispatcher != nullptr && uiThread == std::this_thread::get_id(); }

  std::mutex mutex;
  std::condition_variable changed;  // a hand-over was queued or finished, a worker ended or was freed
  std::deque<std::shared_ptr<THandover>> queue;
  TDispatcher* dispatcher = nullptr;  // lives on the user-interface thread
  std::thread::id uiThread;
  bool wakePending = false;
  std::unordered_map<std::uint64_t, TEntry> live;
  std::size_t orphans = 0;  // orphans not yet taken by a reaper
  std::uint64_t nextId = 1;

 private:
  // Frees a joined worker, then forgets it: a waiter that sees it gone knows
  // its destructor has run.
  void Free(std::uint64_t id);
};

namespace {

TWorkerRegistry& Registry() {
  static TWorkerRegistry registry;
  return registry;
}

// Runs one hand-over. The caller's reference is dropped under the lock, so a
// waiting worker always holds the last one and frees what it carries (an
// exception, the step's copy) on its own thread.
void RunHandover(std::shared_ptr<THandover> handover) {
  std::exception_ptr error;
  try {
    handover->step();
  } catch (...) {
    error = std::current_exception();
  }
  TWorkerRegistry& r = Registry();
  {
    std::lock_guard lock(r.mutex);
    handover->error = std::move(error);
    handover->ran = true;
    handover->done = true;
    handover.reset();
  }
  r.changed.notify_all();
}

// Runs the queued hand-overs; user-interface thread only.
void RunPending() {
  TWorkerRegistry& r = Registry();
  for (;;) {
    std::shared_ptr<THandover> next;
    {
      std::lock_guard lock(r.mutex);
      r.wakePending = false;
      if (r.queue.empty()) return;
      next = std::move(r.queue.front());
      r.queue.pop_front();
    }
    RunHandover(std::move(next));
  }
}

// Receives the wake-up calls on the user-interface thread. A child of the
// application object, so it goes away with it; whatever is still queued then
// is dropped and its waiters are woken.
class TDispatcher : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~TDispatcher() override {
    if (registryGone.load()) return;
    TWorkerRegistry& r = Registry();
    {
      std::lock_guard lock(r.mutex);
      if (r.dispatcher == this) r.DropDispatcherLocked();
    }
    r.changed.notify_all();
  }
 public slots:
  void Wake() { RunPending(); }
};

bool OnApplicationThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Makes the dispatcher when called on the user-interface thread; true when
// one exists.
bool EnsureDispatcher() {
  TWorkerRegistry& r = Registry();
  const bool here = OnApplicationThread();
  std::lock_guard lock(r.mutex);
  if (r.dispatcher == nullptr && here) {
    r.dispatcher = new TDispatcher(QCoreApplication::instance());
    r.uiThread = std::this_thread::get_id();
  }
  return r.dispatcher != nullptr;
}

// Waits for done() while serving the hand-overs when on the user-interface
// thread, and frees the orphans on any thread. done() is called under the
// lock.
template <class Done>
bool WaitUntil(Done done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  TWorkerRegistry& r = Registry();
  const bool serve = EnsureDispatcher() && [&] {
    std::lock_guard lock(r.mutex);
    return r.IsUiThreadLocked();
  }();
  for (;;) {
    if (serve) {
      RunPending();
      // Repaints and timers go on; user input waits until the wait is over.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    r.ReapOrphans();
    std::unique_lock lock(r.mutex);
    if (done()) return true;
    auto slice = std::chrono::milliseconds(serve ? 10 : 50);
    if (timeoutMs >= 0) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                  std::chrono::milliseconds(1));
    }
    r.changed.wait_for(lock, slice, [&] { return done() || (serve && !r.queue.empty()) || r.orphans > 0; });
  }
}

}  // namespace

TWorkerRegistry::~TWorkerRegistry() {
  {
    std::lock_guard lock(mutex);
    DropDispatcherLocked();  // from here on a hand-over gives false at once
    for (auto& entry : live)
      if (entry.second.worker) entry.second.worker->Terminate();
  }
  changed.notify_all();
  for (;;) {
    ReapOrphans();
    std::unique_lock lock(mutex);
    if (live.empty()) break;
    changed.wait(lock, [&] { return live.empty() || orphans > 0; });
  }
  registryGone = true;
}

TWorkerHandle TWorkerRegistry::Adopt(std::unique_ptr<TWorker> held) {
  if (!held) return {};
  TWorker* worker = held.get();
  std::lock_guard lock(mutex);
  const std::uint64_t id = nextId++;
  worker->id_ = id;
  if (worker->slot_ != nullptr) worker->slot_->id_.store(id);
  live.emplace(id, TEntry{std::move(held)});
  // Assigned under the lock: whoever joins the thread takes the lock first.
  worker->thread_ = std::thread([worker] { worker->Run(); });
  return TWorkerHandle(id);
}

void TWorkerRegistry::Ended(TWorker& worker) {
  const std::uint64_t id = worker.id_;
  {
    std::lock_guard lock(mutex);
    TEntry& entry = live.at(id);
    entry.state = TState::Ended;
    if (dispatcher != nullptr) {
      auto handover = std::make_shared<THandover>();
      handover->step = [this, id] { ReleaseOnUi(id); };
      QueueLocked(std::move(handover));
    } else {
      entry.orphan = true;
      ++orphans;
    }
  }
  changed.notify_all();  // touches no worker: this one may be joined and freed from here on
}

void TWorkerRegistry::ReleaseOnUi(std::uint64_t id) {
  TWorker* worker = nullptr;
  {
    std::lock_guard lock(mutex);
    const auto it = live.find(id);
    if (it == live.end() || it->second.state != TState::Ended || it->second.orphan) return;
    it->second.state = TState::Releasing;
    worker = it->second.worker.get();
  }
  worker->thread_.join();
  try {
    worker->LeaveSlot();
    if (worker->onDone_) worker->onDone_();
  } catch (const std::exception& e) {
    qWarning("Worker end callback failed: %s", e.what());
  } catch (...) {
    qWarning("Worker end callback failed");
  }
  Free(id);
}

void TWorkerRegistry::ReapOrphans() {
  std::vector<std::pair<std::uint64_t, TWorker*>> taken;
  {
    std::lock_guard lock(mutex);
    if (orphans == 0) return;
    for (auto& [id, entry] : live) {
      if (entry.state != TState::Ended || !entry.orphan) continue;
      entry.state = TState::Releasing;
      taken.emplace_back(id, entry.worker.get());
    }
    orphans = 0;
  }
  for (const auto& [id, worker] : taken) {
    worker->thread_.join();
    Free(id);
  }
}

void TWorkerRegistry::DropDispatcherLocked() {
  dispatcher = nullptr;
  for (auto& handover : queue) handover->done = true;
  queue.clear();
  for (auto& entry : live) {
    if (entry.second.state != TState::Ended || entry.second.orphan) continue;
    entry.second.orphan = true;
    ++orphans;
  }
}

void TWorkerRegistry::QueueLocked(std::shared_ptr<THandover> handover) {
  queue.push_back(std::move(handover));
  if (!wakePending) {
    wakePending = true;
    QMetaObject::invokeMethod(dispatcher, "Wake", Qt::QueuedConnection);
  }
}

void TWorkerRegistry::Free(std::uint64_t id) {
  std::unique_ptr<TWorker> owned;
  {
    std::lock_guard lock(mutex);
    owned = std::move(live.at(id).worker);
  }
  owned.reset();
  {
    std::lock_guard lock(mutex);
    live.erase(id);
  }
  changed.notify_all();
}

void TWorkerHandle::Terminate() const {
  With<TWorker>([](TWorker& worker) { worker.Terminate(); });
}

TWorker::TWorker() { EnsureDispatcher(); }

TWorker::~TWorker() = default;

TWorkerHandle TWorker::Resume(std::unique_ptr<TWorker> held) { return Registry().Adopt(std::move(held)); }

void TWorker::Run() {
  try {
    Execute();
  } catch (const std::exception& e) {
    qWarning("Worker ended by an exception: %s", e.what());
  } catch (...) {
    qWarning("Worker ended by an exception");
  }
  Registry().Ended(*this);
}

bool TWorker::WithLive(std::uint64_t id, const std::function<bool(TWorker&)>& step) {
  TWorkerRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.live.find(id);
  if (it == r.live.end() || !it->second.worker) return false;
  return step(*it->second.worker);
}

void TWorker::LeaveSlot() {
  if (slot_ == nullptr) return;
  std::uint64_t self = id_;
  slot_->id_.compare_exchange_strong(self, 0);
}

bool TWorker::Synchronize(const std::function<void()>& step) {
  if (!step) return true;
  TWorkerRegistry& r = Registry();
  const bool haveDispatcher = EnsureDispatcher();
  auto handover = std::make_shared<THandover>();
  {
    std::unique_lock lock(r.mutex);
    const bool here = haveDispatcher ? r.IsUiThreadLocked() : OnApplicationThread();
    if (!here) {
      if (r.dispatcher == nullptr) return false;
      handover->step = step;
      r.QueueLocked(handover);
      lock.unlock();
      r.changed.notify_all();  // a wait on the user-interface thread serves it at once
      lock.lock();
      r.changed.wait(lock, [&] { return handover->done; });
    }
  }
  if (!handover->step) {
    step();  // already on the user-interface thread: at once
    return true;
  }
  if (handover->error) std::rethrow_exception(handover->error);
  return handover->ran;
}

bool TWorker::WaitFor(TWorkerHandle worker, int timeoutMs) {
  if (worker.Empty()) return true;
  TWorkerRegistry& r = Registry();
  return WaitUntil([&] { return r.live.count(worker.id_) == 0; }, timeoutMs);
}

bool TWorker::WaitForWorkers(int timeoutMs) {
  TWorkerRegistry& r = Registry();
  return WaitUntil([&] { return r.live.empty(); }, timeoutMs);
}

void TWorker::TerminateAll() {
  TWorkerRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  for (auto& entry : r.live)
    if (entry.second.worker) entry.second.worker->Terminate();
}

int TWorker::RunningCount() {
  TWorkerRegistry& r = Registry();
  r.ReapOrphans();
  std::lock_guard lock(r.mutex);
  return static_cast<int>(r.live.size());
}

#include "worker.moc"
