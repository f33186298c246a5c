// SPDX-License-Identifier: GPL-3.0-or-later
// Limits on the measurement page: a set the history assigns to the
// instrument's channel judges the run's rows; a value driven beyond it
// raises an alarm that the status bar shows at once and the history keeps;
// the status bar's button opens the open alarms, and once acknowledged
// there the button goes. An alarm raised by a window that is then killed is
// still open at the next start.
#include <QCheckBox>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "history/limit_store.h"
#include "instrument/sensor_names.h"
#include "measure/measurement_page.h"
#include "measure/run_journal.h"
#include "platform/chart_view.h"
#include "review/alarms_view.h"
#include "review/history_window.h"
#include "review/limit_editor.h"
#include "platform/dialogs.h"
#include "shell/preferences_window.h"
#include "measurement_controls.h"
#include "window_fixture.h"

class MeasureAlarmsTest : public QObject, public TMeasurementControls {
  Q_OBJECT
  TWindowFixture f;
  std::atomic<int> seen_{0};

  TMeasurementPage* Page() override { return f.window->Measurement; }

  // The alarms the history holds open (none when it cannot be read).
  static QList<History::TAlarmRecord> OpenAlarms() {
    History::TLimitStore limits;
    QList<History::TAlarmRecord> open;
    if (!limits.Open(History::FileLocation(History::DefaultFile()), History::TAccess::Read) ||
        !limits.Alarms(true, {}, {}, &open))
      open.clear();
    return open;
  }

  // The set "Печь" (above 30 in the unit of the instrument's channel 1) on
  // channel 1 of instrument 317, the number the configuration page reads.
  void AssignOven() {
    History::TLimitStore limits;
    QVERIFY(limits.Open(History::FileLocation(History::DefaultFile())));
    History::TNamedLimitSet set{QStringLiteral("Печь"), {}, {}};
    set.set.high = 30;
    set.set.unit = UnitNames::Name(f.simulator().Channel(1).sensorClass);
    QVERIFY(limits.SaveSet(set, QString()));
    QVERIFY(limits.Assign(History::TLimitTarget::Channel(317, 1), set.name, QString()));
  }

 private slots:
  void init() {
    f.SetUp();
    Page()->SetRunPauses(0, 20);
  }
  void cleanup() {
    f.simulator().SetObserver(nullptr);
    QVERIFY(Page()->Journal().WaitIdle(20000));
    f.TearDown();
  }

  void AValueBeyondRaisesAnAlarmUntilAcknowledged() {
    // The configuration page reads the instrument's number (317).
    f.Press("ReadConf");
    AssignOven();
    QVERIFY(!f.window->AlarmBanner->isVisible());
    f.simulator().SetLiveValue(1, 21);
    // Beyond from the third reading on; the run ends at the sixth.
    seen_ = 0;
    f.simulator().SetObserver([this](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command != 1 || r.data != "1") return;
      if (++seen_ == 2) f.simulator().SetLiveValue(1, 35);
      if (seen_ == 6) f.OnWindowThread([] { Shell().MeasuringThread.Terminate(); });
    });
    UseBox(1)->setChecked(true);
    UseBox(2)->setChecked(false);
    Control<QPushButton>(Page(), "StartMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(30000));
    QVERIFY(f.window->AlarmBanner->isVisibleTo(f.window.get()));
    QCOMPARE(f.window->AlarmBanner->text(),
             QStringLiteral("⚠ Тревога: прибор 317, канал 1 — выше верхней границы (30): 35, набор «Печь»"));
    // The limit on channel 1's chart: its line and its name.
    QCOMPARE(Control<TChartView>(Page(), "MeasurementGraph1")->LimitLineCount(), 2);
    QCOMPARE(Control<TChartView>(Page(), "MeasurementGraph2")->LimitLineCount(), 0);
    // Values beyond in the table: red, and a sign after the value.
    QCOMPARE(Model()->data(Model()->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("21"));
    QCOMPARE(Model()->data(Model()->index(3, 1), Qt::DisplayRole).toString(), QStringLiteral("35 ▲"));
    QVERIFY(Model()->data(Model()->index(3, 1), Qt::ForegroundRole).isValid());
    QCOMPARE(Model()->Cell(1, 4), QStringLiteral("35"));

    // The history has it once the limits' thread has stored it; the count
    // comes from there.
    QVERIFY(Page()->LiveLimits()->WaitIdle(20000));
    f.window->RefreshAlarmBanner();
    QCOMPARE(f.window->AlarmBanner->text(), QStringLiteral("⚠ Тревог не квитировано: 1"));
    f.preferences->AuditOperator->setText(QStringLiteral("Иванова О. П."));
    f.window->AlarmBanner->click();
    TAlarmsView* alarms = f.window->HistoryWindow()->AlarmsView;
    QVERIFY(alarms->AlarmsOpenOnly->isChecked());
    QCOMPARE(alarms->AlarmsTable->rowCount(), 1);
    f.dialogs.QueueText(QStringLiteral("дверь закрыта"));
    alarms->AlarmAcknowledge->click();
    QVERIFY(!f.window->AlarmBanner->isVisibleTo(f.window.get()));

    // The run keeps the instrument's number, so the history judges it too:
    // its excursion under "Тревоги".
    QVERIFY(Page()->Journal().WaitIdle(20000));
    alarms->ApplyClick();
    QVERIFY(alarms->ExcursionsTable->rowCount() >= 1);
    QVERIFY(alarms->ExcursionsTable->item(0, 0)->text().startsWith(QStringLiteral("измерение №")));
    QCOMPARE(alarms->ExcursionsTable->item(0, 2)->text(), QStringLiteral("▲ выше верхней"));
  }

  void AnAlarmOutlivesAKilledWindow() {
    AssignOven();
    f.simulator().SetLiveValue(1, 35);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--alarming-child"});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QList<History::TAlarmRecord> open = OpenAlarms();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].source, QStringLiteral("channel:317:1"));
    QCOMPARE(open[0].alarm.state, Limits::TAlarmState::Unacknowledged);
    // The next start: the status bar shows it (the killed run's question
    // answered no).
    if (Shell().ComHandle) f.window->FormCloseQuery();
    f.dialogs.Clear();
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    f.NewWindow();
    f.window->FormShow();
    QVERIFY(f.window->AlarmBanner->isVisibleTo(f.window.get()));
    QCOMPARE(f.window->AlarmBanner->text(), QStringLiteral("⚠ Тревог не квитировано: 1"));
  }

  void ASetAssignedDuringARunJudgesItFromThenOn() {
    f.Press("ReadConf");
    f.simulator().SetLiveValue(1, 35);
    const QString unit = UnitNames::Name(f.simulator().Channel(1).sensorClass);
    seen_ = 0;
    f.simulator().SetObserver([this, unit](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command != 1 || r.data != "1") return;
      if (++seen_ == 2) {
        // The editor from the page's button, its target this instrument's
        // channel 1; the run goes on meanwhile.
        f.OnWindowThread([this, unit] {
          Control<QPushButton>(Page(), "MLimits")->click();
          TLimitEditor* e = f.window->LimitEditor();
          QCOMPARE(e->Target().Key(), QStringLiteral("channel:317:1"));
          e->LimitName->setText(QStringLiteral("Печь"));
          e->LimitUnit->setCurrentText(unit);
          e->LimitHigh->setText(QStringLiteral("30"));
          QVERIFY2(e->SaveClick(), qPrintable(f.Boxes().join(" / ")));
          e->LimitAssigned->setCurrentText(QStringLiteral("Печь"));
          QVERIFY(e->AssignClick());
        });
        // The next value is answered once the live limits have read the set.
        QVERIFY(Page()->LiveLimits()->WaitIdle(20000));
      }
      if (seen_ == 5) f.OnWindowThread([] { Shell().MeasuringThread.Terminate(); });
    });
    UseBox(1)->setChecked(true);
    UseBox(2)->setChecked(false);
    Control<QPushButton>(Page(), "StartMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(30000));
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Control<TChartView>(Page(), "MeasurementGraph1")->LimitLineCount(), 2);
    QVERIFY(f.window->AlarmBanner->isVisibleTo(f.window.get()));
    // Values beyond the set show marked in the table.
    QCOMPARE(Model()->data(Model()->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("35 ▲"));
    QVERIFY(Page()->LiveLimits()->WaitIdle(20000));
    const QList<History::TAlarmRecord> open = OpenAlarms();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].source, QStringLiteral("channel:317:1"));
  }
};

// A window that measures until its first alarm is stored, then is killed
// (the test above starts it): its instrument's number read first, channel 1
// alone measured.
static int AlarmingChild(int argc, char** argv) {
  QApplication app(argc, argv);
  TChildWindow child;
  TMainWindow& window = *child.window;
  window.findChild<QPushButton*>("ReadConf")->click();
  TWorker::WaitForWorkers();
  if (window.DeviceNumberRead(window.PortName()) <= 0) return 3;
  window.Measurement->SetRunPauses(0, 5);
  window.Measurement->SetChannelUsed(1, true);
  window.Measurement->SetChannelUsed(2, false);
  window.Measurement->StartMeasurementClick();
  while (!window.AlarmBanner->isVisibleTo(&window)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!window.Measurement->LiveLimits()->WaitIdle(20000)) return 4;
  raise(SIGKILL);
  return 5;
}

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--alarming-child") == 0) return AlarmingChild(argc, argv);
  QApplication app(argc, argv);
  MeasureAlarmsTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "measure_alarms_test.moc"
