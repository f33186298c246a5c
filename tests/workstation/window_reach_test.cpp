// SPDX-License-Identifier: GPL-3.0-or-later
// The window at its smallest (800 x 600): every control of the configuration
// page can be reached with the mouse whatever the channel's sensor; and the
// keyboard's Enter starts a measurement.
#include <QCheckBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "config/channel_editor.h"
#include "config/configuration_page.h"
#include "instrument/sensors.h"
#include "measure/measurement_page.h"
#include "controls.h"
#include "reach.h"
#include "window_fixture.h"

class WindowReachTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void ConfigurationPageAtTheSmallestSize_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("direct");
    QTest::addColumn<int>("inverse");
    QTest::newRow("voltage") << 1 << Sensors::kVoltage << 0 << 1 << 1;
    QTest::newRow("resistance thermometer") << 1 << 0 << 0 << 1 << 1;
    QTest::newRow("thermocouple") << 2 << 7 << 0 << 1 << 1;
    QTest::newRow("user ТС") << 1 << Sensors::kUser << Sensors::kUserTypeRtd << 11 << 1;
    QTest::newRow("user ТП, low degrees") << 1 << Sensors::kUser << Sensors::kUserTypeThermocouple << 1 << 1;
    QTest::newRow("user ТП, degrees 5 and 3") << 1 << Sensors::kUser << Sensors::kUserTypeThermocouple << 5 << 3;
    QTest::newRow("user ТП, highest degrees") << 1 << Sensors::kUser << Sensors::kUserTypeThermocouple << 11 << 11;
    QTest::newRow("user ТП, channel 2") << 2 << Sensors::kUser << Sensors::kUserTypeThermocouple << 11 << 11;
  }

  void ConfigurationPageAtTheSmallestSize() {
    QFETCH(int, channel);
    QFETCH(int, sensor);
    QFETCH(int, userType);
    QFETCH(int, direct);
    QFETCH(int, inverse);
    TMainWindow& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The smallest the window may be: 800 x 600 outside, its frame included.
    w.resize(w.minimumSize());
    QCOMPARE(w.frameGeometry().size(), QSize(800, 600));
    w.Pages->setCurrentWidget(w.Configuration);
    Control<QTabWidget>(w.Configuration, "Channal")->setCurrentIndex(channel - 1);
    auto* editor = Control<TChannelEditor>(w.Configuration, channel == 2 ? "TabSheet2" : "TabSheet1");
    editor->SetSensor(sensor);
    editor->SetUserSensorType(userType);
    editor->SetDirectPower(direct);
    editor->SetInversePower(inverse);
    QCoreApplication::processEvents();
    const QStringList problems = Reach::Unreachable(w.Configuration);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
  }

  // Enter, with the focus in no control that takes it, presses the visible
  // one of start and stop when it is start: the window's default button.
  void EnterStartsAMeasurement() {
    TMainWindow& w = *f.window;
    TMeasurementPage* page = w.Measurement;
    page->SetRunPauses(0, 40);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy started(Control<QPushButton>(page, "StartMeasurement"), &QPushButton::clicked);

    // On another page Enter starts nothing.
    w.Pages->setCurrentWidget(w.Configuration);
    QTest::keyClick(w.Pages->tabBar(), Qt::Key_Return);
    QCOMPARE(started.count(), 0);

    w.Pages->setCurrentWidget(page);
    const auto enterOn = [&](QWidget* target, Qt::Key key) {
      target->setFocus();
      QTest::keyClick(target, key);
    };
    // From a check box, the table, and the window's page tabs.
    struct {
      QWidget* target;
      Qt::Key key;
    } const cases[] = {{Control<QCheckBox>(page, "MUseChannal1"), Qt::Key_Return},
                       {Control<QTableView>(page, "Measurements"), Qt::Key_Enter},
                       {w.Pages->tabBar(), Qt::Key_Return}};
    int expected = 0;
    for (const auto& c : cases) {
      enterOn(c.target, c.key);
      QCOMPARE(started.count(), ++expected);
      QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(page, "StopMeasurement")->isVisible(), 20000);
      // While it runs, Enter does not stop it nor start another.
      QTest::keyClick(Control<QCheckBox>(page, "MUseChannal2"), Qt::Key_Return);
      QCOMPARE(started.count(), expected);
      QVERIFY(Control<QPushButton>(page, "StopMeasurement")->isVisible());
      Control<QPushButton>(page, "StopMeasurement")->click();
      QVERIFY(TWorker::WaitForWorkers(20000));
      QVERIFY(Control<QPushButton>(page, "StartMeasurement")->isVisible());
    }
  }
};

QTEST_MAIN(WindowReachTest)
#include "window_reach_test.moc"
