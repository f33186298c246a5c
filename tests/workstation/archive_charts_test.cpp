// SPDX-License-Identifier: GPL-3.0-or-later
// Charts of the archive table and the page's layout: the two warnings, rows
// left out per channel, the readings of records written out by hand, the
// zoom undone, the buttons and the table given back.
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include "archive/archive_page.h"
#include "archive_samples.h"
#include "controls.h"
#include "instrument/archive_record.h"
#include "instrument/number_format.h"
#include "measure/measurement_page.h"
#include "platform/chart_toolbar.h"
#include "platform/chart_view.h"
#include "platform/string_grid_model.h"
#include "window_fixture.h"

namespace {

// Records every change of a widget's enabled state.
class TEnabledLog : public QObject {
 public:
  explicit TEnabledLog(QWidget* widget) { widget->installEventFilter(this); }
  QList<bool> states;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) states << static_cast<QWidget*>(watched)->isEnabled();
    return false;
  }
};

}  // namespace

class ArchiveChartsTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TArchivePage* Page() { return f.window->Archive; }
  // The page's controls, by their object names.
  TStringGridModel* Model() { return Control<TStringGridModel>(Page(), "ArchiveModel"); }
  QTableView* Table() { return Control<QTableView>(Page(), "ArchiveTable"); }
  TChartView* Chart(int channel) {
    return Control<TChartView>(Page(), channel == 1 ? "ArchiveCh1Graph" : "ArchiveCh2Graph");
  }
  TChartToolBar* ToolBar(const char* name) { return Control<TChartToolBar>(Page(), name); }
  QPushButton* Button(const char* name) { return Control<QPushButton>(Page(), name); }

  // The table as a whole reading of the instrument leaves it.
  void ReadAll() {
    f.Press("ReadArchive");
    QCOMPARE(Model()->RowCount(), 1025);
  }

  void Select(int top, int bottom) {
    QTableView* table = Table();
    table->clearSelection();
    const QItemSelection range(Model()->index(top - 1, 0), Model()->index(bottom - 1, Archive::kColumns - 1));
    table->selectionModel()->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  static QList<double> Xs(const TChartView* chart) {
    QList<double> xs;
    for (int i = 0; i < chart->PointCount(); ++i) xs << chart->Point(i).x();
    return xs;
  }
  static QList<double> Ys(const TChartView* chart) {
    QList<double> ys;
    for (int i = 0; i < chart->PointCount(); ++i) ys << chart->Point(i).y();
    return ys;
  }

  void Build() {
    Button("MakeGraph")->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void ChartsAndToolbars() {
    QCOMPARE(Chart(1)->Title(), QStringLiteral("Канал 1"));
    QCOMPARE(Chart(2)->SeriesTitle(), QStringLiteral("Канал 2"));
    QCOMPARE(ToolBar("ArchiveGraphToolBar")->objectName(), QStringLiteral("ArchiveGraphToolBar"));
    QCOMPARE(ToolBar("ArchiveGraphToolBar")->Button(TChartButton::ShiftLeft)->objectName(),
             QStringLiteral("ToolButton12"));
    QCOMPARE(ToolBar("ArchiveGraphToolBar")->Button(TChartButton::Print)->objectName(), QStringLiteral("ToolButton20"));
    QCOMPARE(ToolBar("ToolBar3")->Button(TChartButton::NarrowX)->objectName(), QStringLiteral("ToolButton21"));
    QCOMPARE(ToolBar("ToolBar3")->Button(TChartButton::DefaultScale)->objectName(), QStringLiteral("ToolButton26"));
    QVERIFY(ToolBar("ToolBar3")->Button(TChartButton::Save) == nullptr);
    QCOMPARE(Button("MakeGraph")->toolTip(), QStringLiteral("Построить график по выделенной в таблице области"));
  }

  void OneRowIsNotEnough() {
    ReadAll();
    Chart(1)->AddPoint(1, 1);
    Chart(2)->AddPoint(1, 1);
    Select(10, 10);
    Build();
    QCOMPARE(f.Boxes(), QStringList{"Невозможно выполнить операцию|Для постороения графика необходимо выбрать хотя "
                                    "бы две строки таблицы"});
    QCOMPARE(f.dialogs.Messages().first().icon, TMsgIcon::Warning);
    QCOMPARE(Chart(1)->PointCount(), 0);
    QCOMPARE(Chart(2)->PointCount(), 0);
  }

  void RowsOfOneObjectAndSensorsOnly_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("object") << 250 << 260;   // ОБ_ПЛЗ_0 into ОБ_ПЛЗ_1
    QTest::newRow("sensors") << 510 << 515;  // another run, other sensors
    QTest::newRow("channel off") << 575 << 580;
  }
  void RowsOfOneObjectAndSensorsOnly() {
    QFETCH(int, top);
    QFETCH(int, bottom);
    ReadAll();
    Select(top, bottom);
    Build();
    QCOMPARE(f.Boxes(), QStringList{"Невозможно выполнить операцию|Для постороения графика необходимо, чтобы\rв "
                                    "выделенной области совпадали следующие поля:\r\"Объект\",\r\"Датчик\",\r\"№ "
                                    "датчика\"."});
    QCOMPARE(Chart(1)->PointCount(), 0);
    QCOMPARE(Chart(2)->PointCount(), 0);
  }

  void ErrorsAndOffChannelsAreLeftOut() {
    ReadAll();
    // Channel 2 reports errors in records 301..308.
    Select(298, 310);
    Build();
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Chart(1)->PointCount(), 13);
    QCOMPARE(Xs(Chart(2)), QList<double>({298, 299, 300, 309, 310}));
    double value = 0;
    QVERIFY(ParseNumber(Model()->Cell(8, 299).section(' ', 0, 0), value));
    QCOMPARE(Chart(2)->Point(1).y(), value);
    // Channel 2 is off in every row of 1009..1024: its chart stays empty.
    Select(1009, 1024);
    Build();
    QCOMPARE(Xs(Chart(1)).size(), 16);
    QCOMPARE(Chart(2)->PointCount(), 0);
  }

  // Records written out by hand: each chart gets the readings typed out for
  // them, the record with channel 1's error left out of its chart only.
  void ReadingsOfHandWrittenRecords() {
    for (const TChartSample& sample : ChartSamples()) QVERIFY(PutArchiveRecord(f.simulator(), sample.n, sample.hex));
    ReadAll();
    Select(101, 104);
    Build();
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Xs(Chart(1)), QList<double>({101, 102, 104}));
    QCOMPARE(Ys(Chart(1)), QList<double>({21.3, 21.75, 22.125}));
    QCOMPARE(Xs(Chart(2)), QList<double>({101, 102, 103, 104}));
    QCOMPARE(Ys(Chart(2)), QList<double>({-0.5, -0.625, -0.7, -1.0625}));
  }

  // A device operation that starts beside the building (a measurement run
  // of no channel, which goes on until it is stopped) keeps the archive
  // buttons locked after the building has ended, but not the table; its end
  // gives the buttons back.
  void TableComesBackBesideADeviceOperation() {
    Model()->SetRowCount(4);
    Select(1, 3);
    TMeasurementPage* measurement = f.window->Measurement;
    measurement->SetRunPauses(0, 40);
    Control<QCheckBox>(measurement, "MUseChannal1")->setChecked(false);
    Control<QCheckBox>(measurement, "MUseChannal2")->setChecked(false);
    Button("MakeGraph")->click();
    const TWorkerHandle building = Shell().ArchiveTableThread.Worker();
    QVERIFY(!building.Empty());
    Control<QPushButton>(measurement, "StartMeasurement")->click();
    const bool built = TWorker::WaitFor(building, 20000);
    // What the building left while the run goes on.
    const bool running = Shell().MeasuringThread.Busy();
    const bool table = Table()->isEnabled();
    const bool buttons = Button("ReadArchive")->isEnabled() || Button("MakeGraph")->isEnabled();
    Control<QPushButton>(measurement, "StopMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
    QVERIFY(built);
    QVERIFY(running);
    QVERIFY(table);
    QVERIFY(!buttons);
    QVERIFY(Table()->isEnabled());
    QVERIFY(f.AllUnlocked());
  }

  void ZoomIsUndoneAndButtonsComeBack() {
    ReadAll();
    Chart(1)->AddPoint(1, 1);
    Chart(1)->AddPoint(2, 5);
    QVERIFY(Chart(1)->Operate(TChartOperation::ShiftLeft));
    Select(1, 20);
    f.simulator().ClearRequests();
    TEnabledLog graph(Button("MakeGraph"));
    TEnabledLog table(Table());
    Build();
    QCOMPARE(graph.states, QList<bool>({false, true}));
    QCOMPARE(table.states, QList<bool>({false, true}));
    QVERIFY(!Shell().ArchiveTableThread.Busy());
    QVERIFY(!Chart(1)->Zoomed());
    QCOMPARE(Chart(1)->PointCount(), 20);
    QCOMPARE(Chart(1)->Minimum(TChartAxis::Bottom), 1.0);
    QCOMPARE(Chart(1)->Maximum(TChartAxis::Bottom), 20.0);
    QVERIFY(f.AllUnlocked());
    QVERIFY(Table()->isEnabled());
    QCOMPARE(f.window->Panel(2), QString());
    // No exchange with the instrument.
    QVERIFY(f.Requests().isEmpty());
  }

  void ResizeRule() {
    Page()->resize(785, 457);
    Page()->ArchiveResize();
    QCOMPARE(Table()->height(), 220);
    QCOMPARE(Table()->y(), 8);
    QCOMPARE(Chart(1)->geometry(), QRect(0, 236, 384, 220));
    QCOMPARE(Chart(2)->geometry(), QRect(400, 236, 384, 220));
    // The buttons keep their distance from the right edge.
    const int gap = 785 - Button("ReadArchive")->geometry().right();
    Page()->resize(1000, 600);
    Page()->ArchiveResize();
    QCOMPARE(1000 - Button("ReadArchive")->geometry().right(), gap);
    QVERIFY(Table()->geometry().right() < Button("ReadArchive")->x());
  }
};

QTEST_MAIN(ArchiveChartsTest)
#include "archive_charts_test.moc"
