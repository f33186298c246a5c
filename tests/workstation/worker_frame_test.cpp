// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every device worker shares, with a worker that reads the device
// number.
#include "controls.h"
#include "instrument/parameters.h"
#include "measure/calibration_page.h"
#include "measure/tab_set.h"
#include "window_fixture.h"

namespace {

// A worker that reads the device number once: Read sends the parameter's read data and, on
// success, the answer is handed to Ui in a lambda that captures it by value, so the copy outlives
// Sequence before it is stored through value_.
class TProbeReading : public TExchangeWorker {
 public:
  TProbeReading(TStation& station, QByteArray* value) : TExchangeWorker(station, "Чтение номера"), value_(value) {}

 protected:
  bool Sequence() override {
    QByteArray answer;
    // On a failed read Sequence returns false and leaves *value_ untouched, which is why Run
    // yields an empty array in the failure tests.
    if (!Read(Param::DeviceNumber.ReadData(), answer)) return false;
    Ui([this, answer] { *value_ = answer; });
    return true;
  }

 private:
  // Points at Run's local array; Run waits for the workers before returning it.
  QByteArray* value_;
};

}  // namespace

class WorkerFrameTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  // Starts the probe in the CurrentThread slot with the fixture's window as station, waits up to
  // 20000 ms for all workers, and returns what was read, or an empty array.
  QByteArray Run() {
    QByteArray value;
    TWorker::StartIn<TProbeReading>(Shell().CurrentThread, *f.window, &value);
    // QVERIFY returns from the enclosing function on failure, so it sits in a void lambda: Run
    // itself must return a value.
    [&] { QVERIFY(TWorker::WaitForWorkers(20000)); }();
    return value;
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void ReadsAndUnlocks() {
    f.simulator().SetDeviceNumber(4321);
    QCOMPARE(Run(), QByteArray("4321"));
    QCOMPARE(f.Requests(), QStringList{"10:12;3;2"});
    QVERIFY(f.Boxes().isEmpty());
    // Whatever the outcome, the frame must leave the controls unlocked, the slot free and panel 1
    // showing no exchange.
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
  }

  void LostLinkIsRecheckedFirst() {
    f.window->SetLinkUp(false);
    f.simulator().SetSilent(true);
    QCOMPARE(Run(), QByteArray());
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-14)\rОшибка при приеме данных "
                                    "из COM-порта"});
    // The check before and the check after: two identify requests, no read.
    QCOMPARE(f.Requests(), QStringList({"0:", "0:"}));
    QVERIFY(f.AllUnlocked());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
  }

  void EarlierFailureOpensNoPort() {
    f.window->SetLinkUp(true);
    // A failure already recorded before the worker starts is reported, and the stored result goes
    // back to 0 afterwards.
    f.window->SetExchangeResult(-5);
    Run();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-5)\rCOM-порт занят другой "
                                    "программой"});
    // Only the link check that follows talks to the instrument.
    QCOMPARE(f.Requests(), QStringList({"0:", "11:263;0;1;1"}));
    QCOMPARE(int(f.window->ExchangeResult()), 0);
  }

  void DeviceErrorNeedsNoLinkCheck() {
    // The simulator answers the read with a device error instead of a value: no identify request
    // follows, unlike the line failures.
    f.simulator().AddOverride(10, "12;3;2", "$5");
    Run();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора ($5)\rАдрес больше допустимого"});
    QCOMPARE(f.Requests(), QStringList{"10:12;3;2"});
    QVERIFY(f.AllUnlocked());
  }

  // Failures on the line end through the frame: the port error box, a link
  // check, the controls unlocked and the slot cleared.
  void LineFailures_data() {
    // fault picks how the simulated line fails; an empty box skips the exact text and leaves only
    // the common prefix check.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box");
    QTest::newRow("garbage") << "garbage"
                             << "ОШИБКА|Ошибка при работе с COM-портом (-15)\rНеверная длина посылки";
    QTest::newRow("never answers") << "silent"
                                   << "ОШИБКА|Ошибка при работе с COM-портом (-14)\rОшибка при приеме "
                                      "данных из COM-порта";
    QTest::newRow("line gone") << "closed" << "";
  }
  void LineFailures() {
    QFETCH(QString, fault);
    QFETCH(QString, box);
    f.window->SetLinkUp(true);
    if (fault == "garbage") f.simulator().SetRawAnswer("!zz\r");
    if (fault == "silent") f.simulator().SetSilent(true);
    if (fault == "closed") f.simulator().CloseLine();
    QCOMPARE(Run(), QByteArray());
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    if (!box.isEmpty()) QCOMPARE(boxes.first(), box);
    QVERIFY(boxes.first().startsWith("ОШИБКА|Ошибка при работе с COM-портом ("));
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    // The port is closed again: another opener gets it.
    LW_HANDLE other = EX_CreateCOM();
    // With the line closed the open is not compared, but the handle is still closed and freed.
    if (fault != "closed") QCOMPARE(EX_OpenCOM(other, "COM1"), 0);
    EX_CloseCOM(other);
    EX_FreeCOM(&other);
  }

  void CalibrationControlsFollowTheirTabs() {
    // The tab is chosen before the run so that unlocking at the end has to respect it.
    Control<TTabSet>(f.window->Calibration, "CMeasurementTabs2")->SetTabIndex(1);
    Run();
    QVERIFY(f.AllUnlocked(false, true));
  }
};

QTEST_MAIN(WorkerFrameTest)
#include "worker_frame_test.moc"
