// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps a long run cheap shows the operator the same as before: the
// measurement table kept as numbers gives the texts a table of texts gave,
// and a chart of many points drawn from its envelope draws the lowest and
// highest point of every pixel column.
#include <qcustomplot.h>

#include <QTest>
#include <cmath>
#include <limits>
#include <optional>

#include "instrument/measurement_numbers.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "platform/chart_view.h"
#include "platform/string_grid_model.h"

namespace {

// The envelope found by looking at every point: the points whose X lies
// from a column's left edge up to the next column's, their lowest and
// highest Y.
std::vector<TChartView::TEnvelopeColumn> EnvelopeOfAllPoints(const TChartView& chart) {
  const QCPAxisRect* rect = chart.Plot()->axisRect();
  const QCPAxis* x = chart.Plot()->xAxis;
  std::vector<double> edges;
  for (int c = 0; c <= rect->width(); ++c) edges.push_back(x->pixelToCoord(rect->left() + c));
  std::vector<std::optional<TChartView::TEnvelopeColumn>> found(edges.size());
  for (int i = 0; i < chart.PointCount(); ++i) {
    const QPointF p = chart.Point(i);
    const auto c = std::upper_bound(edges.begin(), edges.end(), p.x()) - edges.begin() - 1;
    if (c < 0 || c + 1 >= static_cast<long>(edges.size())) continue;
    auto& column = found[static_cast<std::size_t>(c)];
    if (!column) column = TChartView::TEnvelopeColumn{static_cast<int>(c), p.y(), p.y()};
    column->minimum = std::min(column->minimum, p.y());
    column->maximum = std::max(column->maximum, p.y());
  }
  std::vector<TChartView::TEnvelopeColumn> columns;
  for (const auto& column : found)
    if (column) columns.push_back(*column);
  return columns;
}

QString Describe(const std::vector<TChartView::TEnvelopeColumn>& columns) {
  QStringList parts;
  for (const auto& c : columns) parts << QStringLiteral("%1:%2..%3").arg(c.column).arg(c.minimum).arg(c.maximum);
  return parts.join(' ');
}

}  // namespace

class MeasureLongRunTest : public QObject {
  Q_OBJECT

 private slots:
  // Values, gaps and texts of any kind read back as a table of texts holds
  // them, with the same alignment and row numbers.
  void NumericTableGivesTheTextsOfATableOfTexts() {
    const std::optional<qint64> readings[] = {
        0,         1,          -1,        10000,     -10000,     225000,           -1234567, 99999999,
        -99999999, 2147483647, -2147483645, 2147483648LL, -2147483646, 98765432101LL, std::nullopt, 5};
    const int rows = static_cast<int>(std::size(readings));
    TMeasurementsModel numbers;
    TStringGridModel texts(TMeasurementsModel::kColumns, Qt::AlignRight | Qt::AlignVCenter);
    numbers.SetRowCount(rows + 1);
    texts.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
      const std::optional<qint64> a = readings[r - 1];
      const std::optional<qint64> b = readings[rows - r];
      numbers.SetRowNumber(r);
      numbers.SetReading(1, r, a);
      numbers.SetReading(2, r, b);
      texts.SetCell(0, r, QString::number(r));
      texts.SetCell(1, r, a ? ReadingText(*a) : TMeasurementPage::kGapText);
      texts.SetCell(2, r, b ? ReadingText(*b) : TMeasurementPage::kGapText);
    }
    // Cells set as texts: numbers, and texts no number makes.
    const QString written[] = {"20.5", "-0.0001", "1.50", "-0", "007", " 5", "abc", "---.---", "", "12.34567",
                               "1e3", "٣", "-", "0.", ".5", "2147483648"};
    const int first = rows + 1;
    numbers.SetRowCount(first + static_cast<int>(std::size(written)) + 1);
    texts.SetRowCount(numbers.RowCount());
    for (int i = 0; i < static_cast<int>(std::size(written)); ++i)
      for (int c = 0; c < TMeasurementsModel::kColumns; ++c) {
        numbers.SetCell(c, first + i, written[i]);
        texts.SetCell(c, first + i, written[i]);
      }
    numbers.SetRow(first, {"x", "7"});
    texts.SetRow(first, {"x", "7"});

    QCOMPARE(numbers.RowCount(), texts.RowCount());
    QCOMPARE(numbers.rowCount(), texts.rowCount());
    for (int r = 0; r <= numbers.RowCount(); ++r)
      for (int c = -1; c <= TMeasurementsModel::kColumns; ++c) QCOMPARE(numbers.Cell(c, r), texts.Cell(c, r));
    for (int r = 0; r < numbers.rowCount(); ++r)
      for (int c = 0; c < TMeasurementsModel::kColumns; ++c)
        for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::TextAlignmentRole)})
          QCOMPARE(numbers.data(numbers.index(r, c), role), texts.data(texts.index(r, c), role));
    QCOMPARE(numbers.Cell(1, rows - 1), TMeasurementPage::kGapText);
    QCOMPARE(numbers.Cell(1, 6), QStringLiteral("22.5"));
    QCOMPARE(numbers.Cell(1, 7), QStringLiteral("-123.4567"));
    QCOMPARE(numbers.headerData(4, Qt::Vertical, Qt::DisplayRole), texts.headerData(4, Qt::Vertical, Qt::DisplayRole));

    // Rows that go take their cells with them; rows that come are empty.
    numbers.SetRowCount(first);
    numbers.SetRowCount(first + 3);
    for (int c = 0; c < TMeasurementsModel::kColumns; ++c) QCOMPARE(numbers.Cell(c, first + 1), QString());

    // A whole table at once, as a results file gives it.
    std::vector<QString> cells;
    for (int r = 1; r < texts.RowCount(); ++r)
      for (int c = 0; c < TMeasurementsModel::kColumns; ++c) cells.push_back(texts.Cell(c, r));
    numbers.Assign(cells);
    QCOMPARE(numbers.RowCount(), texts.RowCount());
    for (int r = 1; r < texts.RowCount(); ++r)
      for (int c = 0; c < TMeasurementsModel::kColumns; ++c) QCOMPARE(numbers.Cell(c, r), texts.Cell(c, r));
  }

  // A cell set to what it holds changes nothing; the first cell of a new
  // row is announced, as a view needs.
  void UnchangedCellsAreNotAnnounced() {
    TMeasurementsModel numbers;
    numbers.SetRowCount(3);
    int changes = 0;
    connect(&numbers, &QAbstractItemModel::dataChanged, this, [&changes] { ++changes; });
    numbers.SetReading(1, 1, 20000);
    numbers.SetCell(1, 1, "2");
    numbers.SetReading(1, 1, 20000);
    QCOMPARE(changes, 1);
    numbers.SetCell(2, 1, "abc");
    numbers.SetCell(2, 1, "abc");
    QCOMPARE(changes, 2);
    numbers.SetReading(2, 1, std::nullopt);
    QCOMPARE(numbers.Cell(2, 1), TMeasurementPage::kGapText);
    QCOMPARE(changes, 3);
  }

  // The envelope equals the extremes of the points of each column, at the
  // automatic scale and zoomed, and many points in view are drawn from it;
  // zoomed in far, the points are drawn again. Every point stays.
  void EnvelopeHoldsTheExtremesOfEveryColumn() {
    TChartView chart;
    chart.resize(480, 260);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const int count = 60000;
    for (int i = 0; i < count; ++i) {
      // A swing, noise and a few spikes, some runs of equal values.
      const double y = std::sin(i / 900.0) * 5 + std::sin(i * 12.9898) * 0.4 + (i % 7919 == 0 ? 30 : 0) -
                       (i % 104729 == 3 ? 40 : 0);
      chart.AddPoint(i + (i % 3 == 0 ? 0.5 : 0.0), (i / 50) % 11 == 0 ? 1.0 : y);
    }
    chart.RepaintNow();
    QVERIFY(chart.DrawsEnvelope());
    QCOMPARE(chart.PointCount(), count);
    auto envelope = chart.Envelope();
    QVERIFY(envelope.size() > 300);
    QCOMPARE(Describe(envelope), Describe(EnvelopeOfAllPoints(chart)));

    // Zoomed on a stretch, some columns left without points at the edges.
    QVERIFY(chart.SetAxis(TChartAxis::Bottom, 12345.3, 47000.7));
    chart.RepaintNow();
    QVERIFY(chart.DrawsEnvelope());
    QCOMPARE(Describe(chart.Envelope()), Describe(EnvelopeOfAllPoints(chart)));
    QVERIFY(chart.SetAxis(TChartAxis::Bottom, -5000, 2000.25));
    QCOMPARE(Describe(chart.Envelope()), Describe(EnvelopeOfAllPoints(chart)));

    // Zoomed in until a few points are in view: drawn from the points.
    QVERIFY(chart.SetAxis(TChartAxis::Bottom, 30000, 30200));
    chart.RepaintNow();
    QVERIFY(!chart.DrawsEnvelope());
    QCOMPARE(Describe(chart.Envelope()), Describe(EnvelopeOfAllPoints(chart)));

    // Points that keep coming keep the envelope up to date.
    chart.UndoZoom();
    for (int i = count; i < count + 5000; ++i) chart.AddPoint(i, i == count + 4321 ? -100 : 2);
    chart.RepaintNow();
    QVERIFY(chart.DrawsEnvelope());
    envelope = chart.Envelope();
    QCOMPARE(Describe(envelope), Describe(EnvelopeOfAllPoints(chart)));
    QCOMPARE(std::min_element(envelope.begin(), envelope.end(),
                              [](const auto& a, const auto& b) { return a.minimum < b.minimum; })
                 ->minimum,
             -100.0);
  }

  // A series with a break, or points out of order, is drawn from its points.
  void BrokenOrUnorderedSeriesIsDrawnFromItsPoints() {
    for (bool broken : {true, false}) {
      TChartView chart;
      chart.resize(300, 200);
      chart.show();
      QVERIFY(QTest::qWaitForWindowExposed(&chart));
      for (int i = 0; i < 20000; ++i) chart.AddPoint(i, i % 13);
      chart.RepaintNow();
      QVERIFY(chart.DrawsEnvelope());
      if (broken)
        chart.AddBreak(20000);
      else
        chart.AddPoint(-1, 4);
      for (int i = 20001; i < 30000; ++i) chart.AddPoint(i, i % 5);
      chart.RepaintNow();
      QVERIFY(!chart.DrawsEnvelope());
      QVERIFY(chart.Envelope().empty());
      // Emptied, the envelope serves again.
      chart.ClearSeries();
      for (int i = 0; i < 20000; ++i) chart.AddPoint(i, -i % 17);
      chart.RepaintNow();
      QVERIFY(chart.DrawsEnvelope());
      QCOMPARE(Describe(chart.Envelope()), Describe(EnvelopeOfAllPoints(chart)));
    }
  }
};

QTEST_MAIN(MeasureLongRunTest)
#include "measure_long_run_test.moc"
