// SPDX-License-Identifier: GPL-3.0-or-later
// The worker base: hand-overs to the user-interface thread, the stop request,
// the release with its slot, waits that keep serving hand-overs, and who
// owns a worker: every worker made is freed, also one that ends after the
// application object is gone, and a slot or handle never reaches a freed
// one. Also run under ThreadSanitizer (the shared values below are plain on
// purpose, so a missing happens-before shows up as a race) and under
// AddressSanitizer with its leak checker.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "worker.h"

namespace {

using namespace std::chrono_literals;

bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs a function as its Execute, tells when it is destroyed, and counts the
// objects alive.
class TFunctionWorker : public TWorker {
 public:
  TFunctionWorker(std::function<void(TFunctionWorker&)> body, std::atomic<bool>* destroyed = nullptr)
      : body_(std::move(body)), destroyed_(destroyed) {
    ++alive;
  }
  ~TFunctionWorker() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
    --alive;
  }
  static inline std::atomic<int> alive{0};

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TFunctionWorker&)> body_;
  std::atomic<bool>* destroyed_;
};

void LoopUntilStopped(TFunctionWorker& self) {
  while (!self.Terminated()) std::this_thread::sleep_for(1ms);
}

class WorkerTest : public QObject {
  Q_OBJECT

 private slots:
  // Every worker a test made has ended and been freed.
  void cleanup() {
    QVERIFY(TWorker::WaitForWorkers(10000));
    QCOMPARE(TFunctionWorker::alive.load(), 0);
  }

  // The step runs on the user-interface thread, the worker waits for it and
  // then sees what it wrote; waiting for the worker serves the hand-overs.
  void synchronizeRunsOnUiThreadAndWaits() {
    int value = 0;
    bool stepOnUi = false;
    int seenAfter = -1;
    bool waitedForStep = false;
    TWorkerSlot slot;
    TWorker::StartIn<TFunctionWorker>(slot, [&](TFunctionWorker&) {
      QElapsedTimer timer;
      timer.start();
      const bool ran = TWorker::Synchronize([&] {
        stepOnUi = OnUiThread();
        std::this_thread::sleep_for(50ms);
        value = 42;
      });
      waitedForStep = ran && timer.elapsed() >= 50;
      seenAfter = value;
    });
    QVERIFY(TWorker::WaitFor(slot, 10000));
    QVERIFY(!slot.Busy());
    QVERIFY(stepOnUi);
    QVERIFY(waitedForStep);
    QCOMPARE(seenAfter, 42);
  }

  // On the user-interface thread the step runs at once, and an exception
  // thrown by a step comes out of Synchronize in the worker.
  void synchronizeHereAndExceptions() {
    bool ran = false;
    QVERIFY(TWorker::Synchronize([&] { ran = true; }));
    QVERIFY(ran);

    QString caught;
    TWorkerSlot slot;
    TWorker::StartIn<TFunctionWorker>(slot, [&](TFunctionWorker&) {
      try {
        TWorker::Synchronize([] { throw std::runtime_error("no control"); });
      } catch (const std::runtime_error& e) {
        caught = QString::fromLatin1(e.what());
      }
    });
    QVERIFY(TWorker::WaitFor(slot, 10000));
    QCOMPARE(caught, QString("no control"));
  }

  // A held worker has no thread until it is resumed: nothing of it runs, and
  // one dropped without being resumed is freed without running.
  void heldUntilResumed() {
    std::atomic<int> passes{0};
    std::atomic<bool> droppedFreed{false};
    TWorker::Create<TFunctionWorker>([&](TFunctionWorker&) { ++passes; }, &droppedFreed).reset();
    QVERIFY(droppedFreed);

    auto held = TWorker::Create<TFunctionWorker>([&](TFunctionWorker&) { ++passes; });
    QCOMPARE(TWorker::RunningCount(), 0);  // no thread was started
    QCOMPARE(passes.load(), 0);
    const TWorkerHandle worker = TWorker::Resume(std::move(held));
    QVERIFY(!worker.Empty());
    QVERIFY(TWorker::WaitFor(worker, 10000));
    QCOMPARE(passes.load(), 1);
    QVERIFY(TWorker::Resume(nullptr).Empty());
  }

  // A looping worker sees the stop request through its slot and ends; it is
  // then released: the slot is cleared, OnDone runs on the user-interface
  // thread after that, and the object is freed. A step for another kind of
  // worker does not run.
  void stopRequestAndRelease() {
    std::atomic<int> passes{0};
    std::atomic<bool> destroyed{false};
    bool doneOnUi = false;
    bool slotClearedBeforeDone = false;
    TWorkerSlot slot;
    const TWorkerHandle worker = TWorker::StartIn<TFunctionWorker>(
        slot,
        [&](TFunctionWorker& self) {
          while (!self.Terminated()) {
            ++passes;
            std::this_thread::sleep_for(1ms);
          }
        },
        &destroyed);
    QVERIFY(slot.With<TFunctionWorker>([&](TFunctionWorker& w) {
      w.SetOnDone([&] {
        doneOnUi = OnUiThread();
        slotClearedBeforeDone = !slot.Busy();
      });
    }));
    class TOther : public TWorker {
      void Execute() override {}
    };
    bool otherRan = false;
    QVERIFY(!slot.With<TOther>([&](TOther&) { otherRan = true; }));
    QVERIFY(!otherRan);
    QTRY_VERIFY_WITH_TIMEOUT(passes.load() > 0, 10000);
    QVERIFY(!TWorker::WaitFor(worker, 30));  // still looping
    QVERIFY(slot.Worker() == worker);
    slot.Terminate();
    QVERIFY(TWorker::WaitFor(worker, 10000));
    QVERIFY(!slot.Busy());
    QVERIFY(destroyed);
    QVERIFY(doneOnUi);
    QVERIFY(slotClearedBeforeDone);
  }

  // A worker that leaves its slot before it ends frees the slot at once; a
  // slot that already holds the next worker is not cleared by the last.
  void leaveSlotClearsOnlyItsOwn() {
    TWorkerSlot slot;
    std::atomic<bool> left{false};
    std::atomic<bool> go{false};
    class TLeaving : public TWorker {
     public:
      TLeaving(std::atomic<bool>* left, std::atomic<bool>* go) : left_(left), go_(go) {}
      void Execute() override {
        LeaveSlot();
        *left_ = true;
        while (!*go_ && !Terminated()) std::this_thread::sleep_for(1ms);
      }
      std::atomic<bool>* left_;
      std::atomic<bool>* go_;
    };
    const TWorkerHandle first = TWorker::StartIn<TLeaving>(slot, &left, &go);
    QTRY_VERIFY_WITH_TIMEOUT(left.load(), 10000);
    QVERIFY(!slot.Busy());  // left, though still running
    const TWorkerHandle second = TWorker::StartIn<TFunctionWorker>(slot, LoopUntilStopped);
    go = true;
    QVERIFY(TWorker::WaitFor(first, 10000));
    QVERIFY(slot.Worker() == second);
    slot.Terminate();
    QVERIFY(TWorker::WaitFor(slot, 10000));
    QVERIFY(!slot.Busy());
  }

  // Another thread stops, asks and waits through a slot while its workers
  // come and go; every worker here ends only when that thread stops it. None
  // of it may reach a freed worker (the sanitizers watch), and a handle of a
  // worker already freed does nothing.
  void slotWhileWorkersComeAndGo() {
    TWorkerSlot slot;
    std::atomic<bool> over{false};
    std::thread stopper([&] {
      while (!over) {
        slot.With<TFunctionWorker>([](TFunctionWorker& w) { (void)w.Terminated(); });
        if (slot.Busy()) slot.Terminate();
        TWorker::WaitFor(slot, 0);
        std::this_thread::yield();
      }
    });
    struct TJoin {
      std::atomic<bool>& over;
      std::thread& thread;
      ~TJoin() {
        over = true;
        thread.join();
      }
    } join{over, stopper};
    for (int i = 0; i < 100; ++i) {
      const TWorkerHandle worker = TWorker::StartIn<TFunctionWorker>(slot, LoopUntilStopped);
      QVERIFY(TWorker::WaitFor(worker, 10000));
      bool ran = false;
      QVERIFY(!worker.With<TFunctionWorker>([&](TFunctionWorker&) { ran = true; }));
      QVERIFY(!ran);
      worker.Terminate();
      QVERIFY(TWorker::WaitFor(worker, 0));
    }
    QCOMPARE(TFunctionWorker::alive.load(), 0);
  }

  // Shutdown: waiting for all workers while they keep handing steps over
  // neither deadlocks nor drops a step; the stop request reaches them all.
  void waitForWorkersWhileTheySynchronize() {
    constexpr int kWorkers = 3;
    int steps[kWorkers] = {};
    for (int w = 0; w < kWorkers; ++w) {
      TWorker::Start<TFunctionWorker>([&steps, w](TFunctionWorker& self) {
        for (int i = 0; i < 200; ++i) TWorker::Synchronize([&steps, w] { ++steps[w]; });
        LoopUntilStopped(self);
      });
    }
    QCOMPARE(TWorker::RunningCount(), kWorkers);
    QVERIFY(!TWorker::WaitForWorkers(100));  // they keep running until asked to stop
    TWorker::TerminateAll();
    QVERIFY(TWorker::WaitForWorkers(10000));
    QCOMPARE(TWorker::RunningCount(), 0);
    for (int w = 0; w < kWorkers; ++w) QCOMPARE(steps[w], 200);
  }

  // An exception escaping Execute ends the worker; it is still released.
  void exceptionInExecuteStillReleases() {
    std::atomic<bool> destroyed{false};
    TWorkerSlot slot;
    QTest::ignoreMessage(QtWarningMsg, "Worker ended by an exception: port gone");
    TWorker::StartIn<TFunctionWorker>(slot, [](TFunctionWorker&) { throw std::runtime_error("port gone"); },
                                      &destroyed);
    QVERIFY(TWorker::WaitFor(slot, 10000));
    QVERIFY(!slot.Busy());
    QVERIFY(destroyed);
  }
};

// After the application object: workers that outlive it.
//  - blocked: waits in Synchronize when the application goes; gets false and
//    its step never runs;
//  - ended: has ended while the application lived, but nobody served its
//    release; freed without its OnDone;
//  - looping and late: left running when main returns, one looping until
//    asked to stop, one ending on its own; the registry frees both at exit.
struct TAfterApplication {
  std::atomic<bool> stepRan{false};
  std::atomic<int> synchronized{-1};
  std::atomic<bool> blockedFreed{false};
  std::atomic<bool> endedDone{false};
  std::atomic<bool> endedOver{false};
  std::atomic<bool> endedFreed{false};
  std::atomic<bool> loopingFreed{false};
  std::atomic<bool> lateGo{false};
  std::atomic<bool> lateFreed{false};
  TWorkerHandle blocked;
  TWorkerHandle ended;
};
TAfterApplication after;

void StartOutlivingWorkers() {
  after.blocked = TWorker::Start<TFunctionWorker>(
      [](TFunctionWorker&) { after.synchronized = TWorker::Synchronize([] { after.stepRan = true; }) ? 1 : 0; },
      &after.blockedFreed);
  auto ended = TWorker::Create<TFunctionWorker>([](TFunctionWorker&) { after.endedOver = true; }, &after.endedFreed);
  ended->SetOnDone([] { after.endedDone = true; });
  after.ended = TWorker::Resume(std::move(ended));
  while (!after.endedOver) std::this_thread::yield();  // serves nothing meanwhile
  TWorker::Start<TFunctionWorker>(LoopUntilStopped, &after.loopingFreed);
  TWorker::Start<TFunctionWorker>(
      [](TFunctionWorker&) {
        while (!after.lateGo) std::this_thread::sleep_for(1ms);
      },
      &after.lateFreed);
}

int CheckAfterApplication() {
  int failures = 0;
  const auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "FAIL!  : after the application object: %s\n", what);
      ++failures;
    }
  };
  check(TWorker::WaitFor(after.blocked, 10000), "the blocked worker ends");
  check(TWorker::WaitFor(after.ended, 10000), "the ended worker is freed");
  check(after.synchronized == 0 && !after.stepRan, "a hand-over without the application gives false, unrun");
  check(after.blockedFreed && after.endedFreed, "both are freed");
  check(!after.endedDone, "OnDone does not run without the application");
  check(TWorker::RunningCount() == 2, "the looping and the late worker still run");
  after.lateGo = true;
  return failures;
}

// Runs after the registry has gone (registered before it was made).
void CheckFreedAtExit() {
  if (after.loopingFreed && after.lateFreed && TFunctionWorker::alive == 0) return;
  std::fprintf(stderr, "FAIL!  : workers left at exit were not all freed\n");
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(CheckFreedAtExit);
  int failures = 0;
  {
    QCoreApplication app(argc, argv);
    WorkerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    failures = QTest::qExec(&test, argc, argv);
    StartOutlivingWorkers();
  }
  failures += CheckAfterApplication();
  return failures;
}

#include "worker_test.moc"
