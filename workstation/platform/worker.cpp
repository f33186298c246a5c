#include "worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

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

// Everything shared between the threads, under one lock. Never destroyed, so
// a worker that outlives the application still finds it.
struct TShared {
  std::mutex mutex;
  std::condition_variable changed;  // a hand-over was queued or finished, a worker was released
  std::deque<std::shared_ptr<THandover>> queue;
  TDispatcher* dispatcher = nullptr;  // lives on the user-interface thread
  std::thread::id uiThread;
  bool wakePending = false;
  std::unordered_map<std::uint64_t, TWorker*> live;
  std::uint64_t nextId = 1;
};

TShared& Shared() {
  static auto* shared = new TShared;
  return *shared;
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
  TShared& s = Shared();
  {
    std::lock_guard lock(s.mutex);
    handover->error = std::move(error);
    handover->ran = true;
    handover->done = true;
    handover.reset();
  }
  s.changed.notify_all();
}

// Runs the queued hand-overs; user-interface thread only.
void RunPending() {
  TShared& s = Shared();
  for (;;) {
    std::shared_ptr<THandover> next;
    {
      std::lock_guard lock(s.mutex);
      s.wakePending = false;
      if (s.queue.empty()) return;
      next = std::move(s.queue.front());
      s.queue.pop_front();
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
    TShared& s = Shared();
    {
      std::lock_guard lock(s.mutex);
      s.dispatcher = nullptr;
      for (auto& handover : s.queue) handover->done = true;
      s.queue.clear();
    }
    s.changed.notify_all();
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
  TShared& s = Shared();
  const bool here = OnApplicationThread();
  std::lock_guard lock(s.mutex);
  if (s.dispatcher == nullptr && here) {
    s.dispatcher = new TDispatcher(QCoreApplication::instance());
    s.uiThread = std::this_thread::get_id();
  }
  return s.dispatcher != nullptr;
}

// Caller holds the lock and has checked that the dispatcher exists.
void QueueLocked(TShared& s, std::shared_ptr<THandover> handover) {
  s.queue.push_back(std::move(handover));
  if (!s.wakePending) {
    s.wakePending = true;
    QMetaObject::invokeMethod(s.dispatcher, "Wake", Qt::QueuedConnection);
  }
}

bool IsUiThread(const TShared& s) {
  return s.dispatcher != nullptr && s.uiThread == std::this_thread::get_id();
}

// Waits for done() while serving the hand-overs when on the user-interface
// thread. done() is called under the lock.
template <class Done>
bool WaitUntil(Done done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  TShared& s = Shared();
  const bool serve = EnsureDispatcher() && [&] {
    std::lock_guard lock(s.mutex);
    return IsUiThread(s);
  }();
  for (;;) {
    if (serve) {
      RunPending();
      // Repaints and timers go on; user input waits until the wait is over.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    std::unique_lock lock(s.mutex);
    if (done()) return true;
    auto slice = std::chrono::milliseconds(serve ? 10 : 50);
    if (timeoutMs >= 0) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                  std::chrono::milliseconds(1));
    }
    s.changed.wait_for(lock, slice, [&] { return done() || (serve && !s.queue.empty()); });
  }
}

}  // namespace

TWorker::TWorker() { EnsureDispatcher(); }

TWorker::~TWorker() = default;

void TWorker::Resume() {
  TShared& s = Shared();
  std::lock_guard lock(s.mutex);
  if (id_ != 0) return;
  id_ = s.nextId++;
  s.live.emplace(id_, this);
  // Assigned under the lock: the thread itself touches thread_ only under it.
  thread_ = std::thread([this] { Run(); });
}

void TWorker::Run() {
  try {
    Execute();
  } catch (const std::exception& e) {
    qWarning("Worker ended by an exception: %s", e.what());
  } catch (...) {
    qWarning("Worker ended by an exception");
  }
  TShared& s = Shared();
  bool orphan = false;
  {
    std::lock_guard lock(s.mutex);
    if (s.dispatcher != nullptr) {
      // The user-interface thread joins this thread and releases the object.
      auto handover = std::make_shared<THandover>();
      handover->step = [this] { Release(this); };
      QueueLocked(s, std::move(handover));
    } else {
      // No user-interface thread any more: release here, without the slot
      // and the callback, which belong to windows that are gone.
      s.live.erase(id_);
      thread_.detach();
      orphan = true;
    }
  }
  s.changed.notify_all();  // touches no member: the object may be gone already
  if (orphan) delete this;
}

void TWorker::Release(TWorker* worker) {
  if (worker->thread_.joinable()) worker->thread_.join();
  try {
    worker->LeaveSlot();
    if (worker->onDone_) worker->onDone_();
  } catch (const std::exception& e) {
    qWarning("Worker end callback failed: %s", e.what());
  } catch (...) {
    qWarning("Worker end callback failed");
  }
  TShared& s = Shared();
  {
    std::lock_guard lock(s.mutex);
    s.live.erase(worker->id_);
  }
  s.changed.notify_all();
  delete worker;
}

void TWorker::LeaveSlot() {
  if (slot_ == nullptr) return;
  TWorker* self = this;
  slot_->compare_exchange_strong(self, nullptr);
}

bool TWorker::Synchronize(const std::function<void()>& step) {
  if (!step) return true;
  TShared& s = Shared();
  const bool haveDispatcher = EnsureDispatcher();
  auto handover = std::make_shared<THandover>();
  {
    std::unique_lock lock(s.mutex);
    const bool here = haveDispatcher ? IsUiThread(s) : OnApplicationThread();
    if (!here) {
      if (s.dispatcher == nullptr) return false;
      handover->step = step;
      QueueLocked(s, handover);
      lock.unlock();
      s.changed.notify_all();  // a wait on the user-interface thread serves it at once
      lock.lock();
      s.changed.wait(lock, [&] { return handover->done; });
    }
  }
  if (!handover->step) {
    step();  // already on the user-interface thread: at once
    return true;
  }
  if (handover->error) std::rethrow_exception(handover->error);
  return handover->ran;
}

bool TWorker::WaitFor(TWorker* worker, int timeoutMs) {
  if (worker == nullptr) return true;
  TShared& s = Shared();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(s.mutex);
    id = worker->id_;
  }
  if (id == 0) return false;
  return WaitUntil([&] { return s.live.count(id) == 0; }, timeoutMs);
}

bool TWorker::WaitForWorkers(int timeoutMs) {
  TShared& s = Shared();
  return WaitUntil([&] { return s.live.empty(); }, timeoutMs);
}

void TWorker::TerminateAll() {
  TShared& s = Shared();
  std::lock_guard lock(s.mutex);
  // A listed worker cannot be deleted meanwhile: its release takes this lock first.
  for (auto& entry : s.live) entry.second->Terminate();
}

int TWorker::RunningCount() {
  TShared& s = Shared();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(s.live.size());
}

#include "worker.moc"
