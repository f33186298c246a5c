// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement run against the virtual instrument: set-up exchanges,
// titles and headers, rows and their owners, gaps, statistics, stopping, and
// every failure ending through the closing step.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>

#include "controls.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "platform/chart_view.h"
#include "platform/long_table_view.h"
#include "platform/ini_file.h"
#include "measurement_controls.h"
#include "window_fixture.h"

class MeasureRunTest : public QObject, public TMeasurementControls {
  Q_OBJECT
  TWindowFixture f;
  std::atomic<int> seen_{0};

  TMeasurementPage* Page() override { return f.window->Measurement; }

  // Stops the run once the instrument has answered `count` value requests
  // for `channel`: the cycle in progress completes, no further one starts.
  void StopAfter(int count, int channel) {
    seen_ = 0;
    f.simulator().SetObserver([this, count, channel](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 1 && r.data == std::to_string(channel) && ++seen_ == count)
        f.OnWindowThread([] {
          Shell().MeasuringThread.Terminate();
        });
    });
  }

  void Run(bool first, bool second) {
    UseBox(1)->setChecked(first);
    UseBox(2)->setChecked(second);
    Start()->click();
    QVERIFY(TWorker::WaitForWorkers(30000));
  }

  QStringList Rows() {
    QStringList rows;
    for (int r = 1; r < Model()->RowCount(); ++r)
      rows << Model()->Cell(0, r) + "|" + Model()->Cell(1, r) + "|" + Model()->Cell(2, r);
    return rows;
  }

  static QList<double> Xs(const TChartView* chart) {
    QList<double> xs;
    for (int i = 0; i < chart->PointCount(); ++i) xs << chart->Point(i).x();
    return xs;
  }

  QStringList Statistics(int channel) {
    QStringList texts;
    for (const char* name : {"MCurrent", "MAverage", "MMin", "MMax", "MDelta"}) texts << Field(name, channel)->text();
    return texts;
  }

  // Back at rest, whatever ended the run.
  void VerifyClosed() {
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Start()->isHidden());
    QVERIFY(Stop()->isHidden());
    QVERIFY(UseBox(1)->isEnabled());
    QVERIFY(UseBox(2)->isEnabled());
    QVERIFY(!Shell().MeasuringThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(f.window->Panel(2), QString());
  }

 private slots:
  void init() {
    f.SetUp();
    Page()->SetRunPauses(0, 40);
    // The factory channels: 1 a Pt100 (°C), 2 a type K thermocouple (°C).
  }
  void cleanup() {
    f.simulator().SetObserver(nullptr);
    f.TearDown();
  }

  void NoChannelOnlyPausesAndClears() {
    // What the last run left: rows, statistics, points, a zoom, titles.
    Model()->SetRowCount(5);
    Model()->SetCell(1, 3, "9");
    Field("MAverage", 2)->setText("7");
    Graph(1)->AddPoint(1, 2);
    Graph(2)->AddPoint(1, 2);
    Graph(2)->Operate(TChartOperation::ShiftLeft);
    Page()->SetGraphTitle(1, "старый");
    Page()->SetColumnHeader(2, "Канал 2, Ом");
    UseBox(1)->setChecked(false);
    UseBox(2)->setChecked(false);

    Start()->click();
    // While it runs: the start button gives way to the stop button, the
    // boxes and every exchange control are disabled.
    QTRY_COMPARE_WITH_TIMEOUT(f.window->Panel(2), QStringLiteral("Чтение результатов измерения из прибора"), 10000);
    QVERIFY(Start()->isHidden());
    QVERIFY(!Stop()->isHidden());
    QVERIFY(Stop()->isEnabled());
    QVERIFY(!UseBox(1)->isEnabled());
    QVERIFY(!Control<QPushButton>(f.window->Connection, "CheckLink")->isEnabled());
    QVERIFY(Shell().MeasuringThread.Busy());
    Stop()->click();
    QVERIFY(TWorker::WaitForWorkers(10000));

    QCOMPARE(f.Requests(), QStringList());
    QCOMPARE(Graph(1)->Title(), QStringLiteral("График измерения (канал 1)"));
    QCOMPARE(Graph(2)->Title(), QStringLiteral("График измерения (канал 2)"));
    QCOMPARE(Model()->Header(1), QStringLiteral("Канал 1"));
    QCOMPARE(Model()->Header(2), QStringLiteral("Канал 2"));
    QCOMPARE(Graph(1)->PointCount(), 0);
    QCOMPARE(Graph(2)->PointCount(), 0);
    QVERIFY(!Graph(2)->Zoomed());
    QCOMPARE(Rows(), QStringList{"||"});
    QCOMPARE(Statistics(1), QStringList({"0", "0", "0", "0", "0"}));
    QCOMPARE(Statistics(2), QStringList({"0", "0", "0", "0", "0"}));
    QVERIFY(f.Boxes().isEmpty());
    VerifyClosed();
  }

  void OnlyChannelTwoOwnsItsRows() {
    f.simulator().SetLiveValue(2, 21.5);
    StopAfter(3, 2);
    Run(false, true);
    QCOMPARE(f.Requests(), QStringList({"10:0;5;1", "10:2;5;1", "1:2", "1:2", "1:2"}));
    QCOMPARE(Rows(), QStringList({"1||21.5", "2||21.5", "3||21.5"}));
    QCOMPARE(Xs(Graph(2)), QList<double>({1, 2, 3}));
    QCOMPARE(Graph(1)->PointCount(), 0);
    QCOMPARE(Graph(1)->Title(), QStringLiteral("График измерения (канал 1)"));
    QCOMPARE(Graph(2)->Title(), QStringLiteral("ТХА K (канал 2), °C"));
    QCOMPARE(Model()->Header(1), QStringLiteral("Канал 1"));
    QCOMPARE(Model()->Header(2), QStringLiteral("Канал 2, °C"));
    // The newest row is the current one.
    QCOMPARE(Control<TLongTableView>(Page(), "Measurements")->CurrentRow(), 2);
    VerifyClosed();
  }

  void BothChannelsShareARow() {
    f.simulator().SetChannel(1, {7, 0, 3, 2, 1});
    f.simulator().SetChannel(2, {17, 0, 1, 2, 1});
    for (const char* v : {"20.0", "21.0", "22.5"}) f.simulator().AddOverride(1, "1", v, 1);
    for (const char* v : {"23.45678", "20.5000", "-0.1"}) f.simulator().AddOverride(1, "2", v, 1);
    StopAfter(3, 2);
    Run(true, true);
    QCOMPARE(f.Requests(), QStringList({"10:0;4;1", "10:0;5;1", "10:2;4;1", "10:2;5;1", "1:1", "1:2", "1:1", "1:2",
                                        "1:1", "1:2"}));
    QCOMPARE(Graph(1)->Title(), QStringLiteral("ТХА K (канал 1), °C"));
    QCOMPARE(Graph(2)->Title(), QStringLiteral("Сопротивление (канал 2), Ом"));
    QCOMPARE(Model()->Header(1), QStringLiteral("Канал 1, °C"));
    QCOMPARE(Model()->Header(2), QStringLiteral("Канал 2, Ом"));
    QCOMPARE(Rows(), QStringList({"1|20|23.4568", "2|21|20.5", "3|22.5|-0.1"}));
    QCOMPARE(Xs(Graph(1)), QList<double>({1, 2, 3}));
    QCOMPARE(Xs(Graph(2)), QList<double>({1, 2, 3}));
    QCOMPARE(Graph(2)->Point(0).y(), 23.4568);
    // Current, average, minimum, maximum, spread.
    QCOMPARE(Statistics(1), QStringList({"22.5", "21.1667", "20", "22.5", "2.5"}));
    QCOMPARE(Statistics(2), QStringList({"-0.1", "14.6189", "-0.1", "23.4568", "23.5568"}));
    QVERIFY(f.Boxes().isEmpty());
    VerifyClosed();
  }

  void AveragesFollowEverySample() {
    // 20, 20.5, 21.1667 after each of 20, 21, 22.5; a first sample is its own
    // average, minimum and maximum, with no spread.
    QStringList seen;
    QStringList afterFirst;
    for (const char* v : {"20", "21", "22.5"}) f.simulator().AddOverride(1, "1", v, 1);
    StopAfter(3, 1);
    QMetaObject::Connection watch =
        connect(Field("MAverage", 1), &QLineEdit::textChanged, this, [&](const QString& t) { seen << t; });
    // A sample shows its current value first and then the statistics, in one
    // step: when the second value appears, the others still show the first.
    QMetaObject::Connection second = connect(Field("MCurrent", 1), &QLineEdit::textChanged, this, [&](const QString& t) {
      if (t == "21") afterFirst = Statistics(1).mid(1);
    });
    Run(true, false);
    disconnect(watch);
    disconnect(second);
    QCOMPARE(afterFirst, QStringList({"20", "20", "20", "0"}));
    // The first "0" comes from clearing the view at the start.
    seen.removeAll("0");
    QCOMPARE(seen, QStringList({"20", "20.5", "21.1667"}));
  }

  void AverageIsTheMeanOfTheValues() {
    // Averaging the rounded average anew each time would stay at "0"; the
    // mean of 0, 0.0001 and 0.0001 is 0.0000667.
    for (const char* v : {"0", "0.0001", "0.0001"}) f.simulator().AddOverride(1, "1", v, 1);
    StopAfter(3, 1);
    Run(true, false);
    QCOMPARE(Statistics(1), QStringList({"0.0001", "0.0001", "0", "0.0001", "0.0001"}));
  }

  void GapMakesTheRowButNoPoint() {
    f.simulator().AddOverride(1, "1", "20", 2);
    f.simulator().AddOverride(1, "1", "XXX", 1);
    f.simulator().SetLiveValue(2, 30);
    StopAfter(3, 2);
    Run(true, true);
    QCOMPARE(Rows(), QStringList({"1|20|30", "2|20|30", "3|---.---|30"}));
    QCOMPARE(Xs(Graph(1)), QList<double>({1, 2}));
    QCOMPARE(Xs(Graph(2)), QList<double>({1, 2, 3}));
    // The gap is no value: the other statistics keep what the values gave.
    QCOMPARE(Statistics(1), QStringList({"---.---", "20", "20", "20", "0"}));
    QVERIFY(f.Boxes().isEmpty());
  }

  void DeviceErrorEndsTheRun_data() {
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("$12 in the fifth cycle")
        << true << "$12" << "Ошибка прибора ($12)\rОбрыв датчика"
        << QStringList({"1|25|21.5", "2|25|21.5", "3|25|21.5", "4|25|21.5", "5|25|"});
    QTest::newRow("10000") << false << "10000"
                           << "Ошибка прибора (10000)\rСбой системы: значение вне допустимых пределов"
                           << QStringList({"1||21.5", "2||21.5", "3||21.5", "4||21.5"});
    QTest::newRow("no number") << false << "2O.5" << "Ошибка прибора (2O.5)\rНеверный формат ответа прибора"
                               << QStringList({"1||21.5", "2||21.5", "3||21.5", "4||21.5"});
  }
  void DeviceErrorEndsTheRun() {
    QFETCH(bool, first);
    QFETCH(QString, answer);
    QFETCH(QString, box);
    QFETCH(QStringList, rows);
    f.simulator().SetLiveValue(1, 25);
    f.simulator().AddOverride(1, "2", "21.5", 4);
    f.simulator().AddOverride(1, "2", answer.toStdString(), 1);
    Run(first, true);
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|" + box});
    QCOMPARE(Rows(), rows);
    // The link works: no link check follows a device error.
    QCOMPARE(f.Requests().last(), QStringLiteral("1:2"));
    VerifyClosed();
  }

  void UnusableSetUpAnswerEndsTheRun_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box");
    QTest::newRow("sensor code") << "0;4;1" << "20" << "Ошибка прибора (20)\rНеизвестный тип датчика";
    QTest::newRow("sensor class") << "2;5;1" << "4" << "Ошибка прибора (4)\rНеверная единица измерения";
    QTest::newRow("error answer") << "0;5;1" << "$5" << "Ошибка прибора ($5)\rАдрес больше допустимого";
    QTest::newRow("no number") << "2;4;1" << "2a" << "Ошибка прибора (2a)\rНеверный формат ответа прибора";
  }
  void UnusableSetUpAnswerEndsTheRun() {
    QFETCH(QString, request);
    QFETCH(QString, answer);
    QFETCH(QString, box);
    f.simulator().AddOverride(10, request.toStdString(), answer.toStdString());
    Run(true, true);
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|" + box});
    QVERIFY(!f.Requests().contains("1:1"));
    VerifyClosed();
  }

  void LostLineEndsWithTheLinkCheck() {
    f.simulator().SetLiveValue(1, 22);
    seen_ = 0;
    // The line goes quiet after the second value.
    f.simulator().SetObserver([this](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 1 && ++seen_ == 2) f.simulator().SetSilent(true);
    });
    Run(true, false);
    QCOMPARE(f.Boxes(),
             QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-14)\rОшибка при приеме данных из COM-порта"});
    QCOMPARE(Rows(), QStringList({"1|22|", "2|22|"}));
    // The value request that got no answer, then the silent link check.
    QCOMPARE(f.Requests().mid(f.Requests().size() - 2), QStringList({"1:1", "0:"}));
    QCOMPARE(f.window->Panel(0), QStringLiteral("Нет связи!"));
    VerifyClosed();
  }

  void EarlierFailureOpensNoPort() {
    f.window->SetExchangeResult(-5);
    Run(true, true);
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-5)\rCOM-порт занят другой программой"});
    // Only the link check that follows talks to the instrument.
    QCOMPARE(f.Requests(), QStringList({"0:", "11:263;0;1;1"}));
    VerifyClosed();
  }

  void StopCompletesTheCycle() {
    f.simulator().SetLiveValue(1, 1.5);
    f.simulator().SetLiveValue(2, 2.5);
    // Stop asked between channel 1 and channel 2 of the second cycle.
    StopAfter(2, 1);
    Run(true, true);
    QCOMPARE(Rows(), QStringList({"1|1.5|2.5", "2|1.5|2.5"}));
    QCOMPARE(f.Requests().last(), QStringLiteral("1:2"));
    VerifyClosed();
  }

  void StopDuringTheFirstPause() {
    Page()->SetRunPauses(500, 40);
    Start()->click();
    Stop()->click();
    QVERIFY(TWorker::WaitForWorkers(10000));
    // The set-up ran; no cycle did.
    QCOMPARE(f.Requests(), QStringList({"10:0;4;1", "10:0;5;1", "10:2;4;1", "10:2;5;1"}));
    QCOMPARE(Rows(), QStringList{"||"});
    VerifyClosed();
  }

  void SettingsKeepTheTicks() {
    const QString file = f.program().filePath("measurement.ini");
    {
      TIniFile ini(file);
      UseBox(1)->setChecked(false);
      UseBox(2)->setChecked(true);
      Page()->WriteSettings(ini);
      QVERIFY(ini.UpdateFile());
    }
    const TIniFile ini(file);
    QCOMPARE(ini.ReadString("Measurement", "UseCh1", "?"), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("Measurement", "UseCh2", "?"), QStringLiteral("1"));
    UseBox(2)->setChecked(false);
    Page()->ReadSettings(ini);
    QVERIFY(!UseBox(1)->isChecked());
    QVERIFY(UseBox(2)->isChecked());
    // Missing keys tick both.
    Page()->ReadSettings(TIniFile(f.program().filePath("none.ini")));
    QVERIFY(UseBox(1)->isChecked());
    QVERIFY(UseBox(2)->isChecked());
  }
};

QTEST_MAIN(MeasureRunTest)
#include "measure_run_test.moc"
