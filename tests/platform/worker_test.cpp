// The worker base: hand-overs to the user-interface thread, the stop request,
// self-release with its slot, and waits that keep serving hand-overs. Also
// run under ThreadSanitizer: the shared values below are plain on purpose,
// so a missing happens-before shows up as a race.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "worker.h"

namespace {

using namespace std::chrono_literals;

bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs a function as its Execute, and tells when it is destroyed.
class TFunctionWorker : public TWorker {
 public:
  TFunctionWorker(std::function<void(TFunctionWorker&)> body, bool* destroyed = nullptr)
      : body_(std::move(body)), destroyed_(destroyed) {}
  ~TFunctionWorker() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TFunctionWorker&)> body_;
  bool* destroyed_;
};

class WorkerTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QVERIFY(TWorker::WaitForWorkers(10000)); }

  // The step runs on the user-interface thread, the worker waits for it and
  // then sees what it wrote; waiting for the worker serves the hand-overs.
  void synchronizeRunsOnUiThreadAndWaits() {
    int value = 0;
    bool stepOnUi = false;
    int seenAfter = -1;
    bool waitedForStep = false;
    std::atomic<TWorker*> slot{nullptr};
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
    QVERIFY(TWorker::WaitFor(slot.load(), 10000));
    QVERIFY(slot.load() == nullptr);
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
    std::atomic<TWorker*> slot{nullptr};
    TWorker::StartIn<TFunctionWorker>(slot, [&](TFunctionWorker&) {
      try {
        TWorker::Synchronize([] { throw std::runtime_error("no control"); });
      } catch (const std::runtime_error& e) {
        caught = QString::fromLatin1(e.what());
      }
    });
    QVERIFY(TWorker::WaitFor(slot.load(), 10000));
    QCOMPARE(caught, QString("no control"));
  }

  // A held worker has no thread until it is resumed: nothing of it runs and
  // waiting for it gives up at once.
  void heldUntilResumed() {
    std::atomic<int> passes{0};
    auto* worker = TWorker::Create<TFunctionWorker>([&](TFunctionWorker&) { ++passes; });
    QCOMPARE(TWorker::RunningCount(), 0);     // no thread was started
    QVERIFY(!TWorker::WaitFor(worker, 10000));  // a held worker is not waited for
    QCOMPARE(passes.load(), 0);
    worker->Resume();
    QVERIFY(TWorker::WaitFor(worker, 10000));
    QCOMPARE(passes.load(), 1);
  }

  // A looping worker sees the stop request and ends; it is then released:
  // the slot is cleared, OnDone runs on the user-interface thread after
  // that, and the object is deleted.
  void stopRequestAndRelease() {
    std::atomic<int> passes{0};
    bool destroyed = false;
    bool doneOnUi = false;
    bool slotClearedBeforeDone = false;
    std::atomic<TWorker*> slot{nullptr};
    auto* worker = TWorker::StartIn<TFunctionWorker>(
        slot,
        [&](TFunctionWorker& self) {
          while (!self.Terminated()) {
            ++passes;
            std::this_thread::sleep_for(1ms);
          }
        },
        &destroyed);
    worker->SetOnDone([&] {
      doneOnUi = OnUiThread();
      slotClearedBeforeDone = slot.load() == nullptr;
    });
    QTRY_VERIFY_WITH_TIMEOUT(passes.load() > 0, 10000);
    QVERIFY(!TWorker::WaitFor(worker, 30));  // still looping
    QVERIFY(slot.load() == worker);
    worker->Terminate();
    QVERIFY(TWorker::WaitFor(worker, 10000));
    QVERIFY(slot.load() == nullptr);
    QVERIFY(destroyed);
    QVERIFY(doneOnUi);
    QVERIFY(slotClearedBeforeDone);
  }

  // A worker that leaves its slot before it ends frees the slot at once; a
  // slot that already holds the next worker is not cleared by the last.
  void leaveSlotClearsOnlyItsOwn() {
    std::atomic<TWorker*> slot{nullptr};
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
    auto* first = TWorker::StartIn<TLeaving>(slot, &left, &go);
    QTRY_VERIFY_WITH_TIMEOUT(left.load(), 10000);
    QVERIFY(slot.load() == nullptr);  // left, though still running
    std::atomic<TWorker*> next{nullptr};
    auto* second = TWorker::StartIn<TFunctionWorker>(next, [](TFunctionWorker& self) {
      while (!self.Terminated()) std::this_thread::sleep_for(1ms);
    });
    slot.store(second);  // the slot now holds another worker
    go = true;
    QVERIFY(TWorker::WaitFor(first, 10000));
    QVERIFY(slot.load() == second);
    second->Terminate();
    QVERIFY(TWorker::WaitFor(second, 10000));
  }

  // Shutdown: waiting for all workers while they keep handing steps over
  // neither deadlocks nor drops a step; the stop request reaches them all.
  void waitForWorkersWhileTheySynchronize() {
    constexpr int kWorkers = 3;
    int steps[kWorkers] = {};
    for (int w = 0; w < kWorkers; ++w) {
      TWorker::Start<TFunctionWorker>([&steps, w](TFunctionWorker& self) {
        for (int i = 0; i < 200; ++i) TWorker::Synchronize([&steps, w] { ++steps[w]; });
        while (!self.Terminated()) std::this_thread::sleep_for(1ms);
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
    bool destroyed = false;
    std::atomic<TWorker*> slot{nullptr};
    QTest::ignoreMessage(QtWarningMsg, "Worker ended by an exception: port gone");
    TWorker::StartIn<TFunctionWorker>(slot, [](TFunctionWorker&) { throw std::runtime_error("port gone"); },
                                      &destroyed);
    QVERIFY(TWorker::WaitFor(slot.load(), 10000));
    QVERIFY(slot.load() == nullptr);
    QVERIFY(destroyed);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(WorkerTest)
#include "worker_test.moc"
