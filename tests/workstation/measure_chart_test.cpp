// SPDX-License-Identifier: GPL-3.0-or-later
// The program's chart and its toolbar, on the measurement page: the shift and
// scale operations, default scale, printing, the axis labels and the page's
// resize rule.
#include <QFile>
#include <QGroupBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <qcustomplot.h>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "archive/archive_page.h"
#include "controls.h"
#include "measure/measurement_page.h"
#include "platform/chart_ticker.h"
#include "platform/chart_toolbar.h"
#include "platform/chart_view.h"
#include "platform/print_seam.h"
#include "window_fixture.h"

namespace {

using TRange = std::pair<double, double>;

TRange Range(const TChartView& chart, TChartAxis axis) { return {chart.Minimum(axis), chart.Maximum(axis)}; }

bool Near(const TRange& a, const TRange& b) {
  return std::abs(a.first - b.first) < 1e-9 && std::abs(a.second - b.second) < 1e-9;
}

// A chart whose points span 0..100 across and 0..50 up.
void Fill(TChartView& chart) {
  chart.ClearSeries();
  chart.UndoZoom();
  chart.AddPoint(0, 0);
  chart.AddPoint(50, 10);
  chart.AddPoint(100, 50);
}

}  // namespace

Q_DECLARE_METATYPE(TChartOperation)

class MeasureChartTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TMeasurementPage* Page() { return f.window->Measurement; }
  TChartView& Chart() { return *Control<TChartView>(Page(), "MeasurementGraph1"); }
  QToolButton* Button(const char* name) { return Page()->findChild<QToolButton*>(QString::fromLatin1(name)); }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void FirstOperationZoomsToNinetyNinePercent_data() {
    QTest::addColumn<TChartOperation>("operation");
    QTest::addColumn<double>("bottomMin");
    QTest::addColumn<double>("bottomMax");
    QTest::addColumn<double>("leftMin");
    QTest::addColumn<double>("leftMax");
    // Each step comes from the range before the 1 % widening of every axis
    // (bottom 0..100 -> -1..101, left 0..50 -> -0.5..50.5).
    QTest::newRow("right") << TChartOperation::ShiftRight << 9.0 << 111.0 << -0.5 << 50.5;
    QTest::newRow("left") << TChartOperation::ShiftLeft << -11.0 << 91.0 << -0.5 << 50.5;
    QTest::newRow("up") << TChartOperation::ShiftUp << -1.0 << 101.0 << 4.5 << 55.5;
    QTest::newRow("down") << TChartOperation::ShiftDown << -1.0 << 101.0 << -5.5 << 45.5;
    QTest::newRow("widen x") << TChartOperation::WidenX << 4.0 << 96.0 << -0.5 << 50.5;
    QTest::newRow("narrow x") << TChartOperation::NarrowX << -6.0 << 106.0 << -0.5 << 50.5;
    QTest::newRow("widen y") << TChartOperation::WidenY << -1.0 << 101.0 << 2.0 << 48.0;
    QTest::newRow("narrow y") << TChartOperation::NarrowY << -1.0 << 101.0 << -3.0 << 53.0;
  }
  void FirstOperationZoomsToNinetyNinePercent() {
    QFETCH(TChartOperation, operation);
    QFETCH(double, bottomMin);
    QFETCH(double, bottomMax);
    QFETCH(double, leftMin);
    QFETCH(double, leftMax);
    Fill(Chart());
    QVERIFY(!Chart().Zoomed());
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), {0, 100}));
    QVERIFY(Chart().Operate(operation));
    QVERIFY(Chart().Zoomed());
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), {bottomMin, bottomMax}));
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {leftMin, leftMax}));
    // The top and right axes took the 1 % widening only.
    QVERIFY(Near(Range(Chart(), TChartAxis::Top), {-1, 101}));
    QVERIFY(Near(Range(Chart(), TChartAxis::Right), {-0.5, 50.5}));
  }

  void ZoomedChartScalesFromItsOwnRange() {
    Fill(Chart());
    QVERIFY(Chart().SetAxis(TChartAxis::Left, 0, 100));
    QVERIFY(Chart().Zoomed());
    QVERIFY(Chart().Operate(TChartOperation::WidenY));
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {5, 95}));
    QVERIFY(Chart().Operate(TChartOperation::NarrowY));
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {0.5, 99.5}));
    // No second widening of the bottom axis on a zoomed chart.
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), {0, 100}));
  }

  void DefaultScaleReturnsToAutomatic() {
    Fill(Chart());
    for (auto op : {TChartOperation::ShiftUp, TChartOperation::NarrowX, TChartOperation::WidenY,
                    TChartOperation::ShiftLeft})
      QVERIFY(Chart().Operate(op));
    // A zoomed chart keeps its axes while points arrive.
    const TRange zoomed = Range(Chart(), TChartAxis::Bottom);
    Chart().AddPoint(200, 80);
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), zoomed));

    Button("MG1NoZoom")->click();
    QVERIFY(!Chart().Zoomed());
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), {0, 200}));
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {0, 80}));
    QVERIFY(Near(Range(Chart(), TChartAxis::Top), {0, 200}));
    // Automatic again: the axes follow new points; default scale changes nothing.
    Chart().AddPoint(300, -20);
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), {0, 300}));
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {-20, 80}));
    Chart().UndoZoom();
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {-20, 80}));
  }

  void UnusableRangeIsAbandoned() {
    Fill(Chart());
    QVERIFY(!Chart().SetAxis(TChartAxis::Bottom, 5, 5));
    QVERIFY(!Chart().Zoomed());
    QVERIFY(Chart().SetAxis(TChartAxis::Bottom, 0, 9e249));
    QVERIFY(Chart().Operate(TChartOperation::ShiftRight));
    const TRange before = Range(Chart(), TChartAxis::Bottom);
    // Beyond what an axis can hold: nothing changes.
    QVERIFY(!Chart().Operate(TChartOperation::ShiftRight));
    QVERIFY(Near(Range(Chart(), TChartAxis::Bottom), before));
  }

  void ToolbarsCarryTheOperations() {
    const char* names[] = {"Left", "Right", "Up", "Down", "ZoomXIn", "ZoomXOut", "ZoomYIn", "ZoomYOut", "NoZoom",
                           "Save", "Print"};
    for (int chart = 1; chart <= 2; ++chart) {
      TChartView* view = Control<TChartView>(Page(), chart == 1 ? "MeasurementGraph1" : "MeasurementGraph2");
      auto* bar = view->findChild<TChartToolBar*>(QStringLiteral("ToolBar%1").arg(chart));
      QVERIFY(bar);
      QCOMPARE(bar->pos(), QPoint(0, 0));
      int x = -1;
      for (const char* name : names) {
        auto* button = bar->findChild<QToolButton*>(QStringLiteral("MG%1%2").arg(chart).arg(name));
        QVERIFY2(button, name);
        QCOMPARE(button->size(), QSize(32, 24));
        QVERIFY(!button->icon().isNull());
        QVERIFY(!button->toolTip().isEmpty());
        // The hint, and which of the page's two charts the button works.
        QCOMPARE(button->accessibleName(), button->toolTip() + QStringLiteral(" — ") + view->accessibleName());
        QVERIFY(button->x() > x);  // in toolbar order
        x = button->x();
      }
    }
    QCOMPARE(Button("MG2Right")->toolTip(), QStringLiteral("Сдвиг вправо на 10%"));
    QCOMPARE(Button("MG1Save")->toolTip(), QStringLiteral("Сохранить результаты измерения (оба канала)"));

    // Each button works its own chart.
    Fill(*Control<TChartView>(Page(), "MeasurementGraph2"));
    Fill(Chart());
    Button("MG2Right")->click();
    QVERIFY(Near(Range(*Control<TChartView>(Page(), "MeasurementGraph2"), TChartAxis::Bottom), {9, 111}));
    QVERIFY(!Chart().Zoomed());
    Button("MG1ZoomYIn")->click();
    QVERIFY(Near(Range(Chart(), TChartAxis::Left), {2, 48}));

    // Both save buttons save both channels: the save dialog comes up.
    Button("MG2Save")->click();
    QCOMPARE(f.dialogs.FileDialogs().size(), 1);
    QVERIFY(f.dialogs.FileDialogs().at(0).save);
  }

  void PrintsLandscapeIntoPdf() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("chart.pdf");
    TPdfPrintSeam seam(pdf);
    TPrintSeamScope scope(seam);
    QString error;
    QPrinter* printer = seam.Printer(&error);
    printer->setPageOrientation(QPageLayout::Portrait);
    Fill(Chart());
    Chart().SetTitle("Печать");

    Button("MG1Print")->click();
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(seam.Jobs(), 2);
    // The printer's own orientation is put back.
    QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Portrait);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // One A4 page, wider than high.
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(bytes));
    QVERIFY(m.hasMatch());
    QVERIFY(m.captured(1).toDouble() > m.captured(2).toDouble());
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
  }

  void NoPrinterGivesTheErrorBox() {
    TNoPrinterSeam none;
    {
      TPrintSeamScope scope(none);
      Button("MG2Print")->click();
    }
    QCOMPARE(f.dialogs.Messages().size(), 1);
    QCOMPARE(f.dialogs.Messages().at(0).text, kNoDefaultPrinterText);
    QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Error);

    // The real seam on a computer without printers says the same.
    if (!QPrinterInfo::availablePrinters().isEmpty()) QSKIP("this computer has a printer");
    f.dialogs.Clear();
    Button("MG1Print")->click();
    QCOMPARE(f.dialogs.Messages().size(), 1);
    QCOMPARE(f.dialogs.Messages().at(0).text, kNoDefaultPrinterText);
  }

  void AxisLabels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    const QString nbsp(QChar(0x00A0));
    QTest::newRow("whole") << 20.0 << "20";
    QTest::newRow("decimals") << 23.4568 << "23.4568";
    QTest::newRow("six decimals") << 0.0000015 << "0.000002";
    QTest::newRow("thousands") << 1234567.5 << "1" + nbsp + "234" + nbsp + "567.5";
    QTest::newRow("negative thousands") << -1000.25 << "-1" + nbsp + "000.25";
    QTest::newRow("tiny negative") << -1e-9 << "0";
  }
  void AxisLabels() {
    QFETCH(double, value);
    QFETCH(QString, label);
    QCOMPARE(TChartTicker::Label(value, 6), label);
  }

  // A chart behind another page is not drawn for every point (drawing a
  // long series takes time in proportion to it), but as soon as it shows.
  void ChartNotShownIsDrawnWhenItShows() {
    f.window->show();
    f.window->Pages->setCurrentWidget(f.window->Archive);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QSignalSpy drawn(Chart().Plot(), &QCustomPlot::afterReplot);
    for (int i = 0; i < 100; ++i) Chart().AddPoint(i, i % 7);
    QTest::qWait(50);
    QCOMPARE(drawn.count(), 0);
    f.window->Pages->setCurrentWidget(Page());
    QTRY_VERIFY(drawn.count() >= 1);
    QCOMPARE(Chart().Plot()->graph(0)->dataCount(), 100);
    // Shown, it is drawn again as points come.
    drawn.clear();
    Chart().AddPoint(100, 3);
    QTRY_VERIFY(drawn.count() >= 1);
  }

  void PageSharesItsHeightBetweenTheCharts() {
    TMeasurementPage* page = Page();
    page->resize(785, 457);
    page->MeasurementResize();
    const auto* graph1 = Control<TChartView>(page, "MeasurementGraph1");
    const auto* graph2 = Control<TChartView>(page, "MeasurementGraph2");
    const auto* group1 = Control<QGroupBox>(page, "Channal1Group");
    const auto* group2 = Control<QGroupBox>(page, "Channal2Group");
    const auto* table = Control<QTableView>(page, "Measurements");
    // H div 2 - 8 = 220 high each; the second row from H div 2 + 4 = 232.
    QCOMPARE(graph1->height(), 220);
    QCOMPARE(graph2->height(), 220);
    QCOMPARE(group1->height(), 220);
    QCOMPARE(group2->height(), 220);
    QCOMPARE(graph2->y(), 232);
    QCOMPARE(group2->y(), 232);
    // The charts reach the right edge; nothing overlaps the table.
    QCOMPARE(graph1->geometry().right(), 785 - 5);
    QVERIFY(group1->x() > table->geometry().right());
    QVERIFY(graph1->x() > group1->geometry().right());
    QVERIFY(table->geometry().bottom() < 457);
  }
};

QTEST_MAIN(MeasureChartTest)
#include "measure_chart_test.moc"
