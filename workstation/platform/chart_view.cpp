// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_view.h"

#include <qcustomplot.h>

#include <QPrinter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_ticker.h"
#include "print_seam.h"

namespace {

// Room around the plot; the top keeps the toolbar clear of the title.
const QMargins kMargins(5, 25, 5, 5);
// The axes' range while there are no points, and the half-width around a
// lone value.
constexpr double kEmptyLow = 0.0;
constexpr double kEmptyHigh = 1.0;
constexpr double kLoneHalfWidth = 1.0;
// Diameter of the circle on each point, in pixels.
constexpr double kMarkSize = 7.0;
// The tree of minima and maxima: the shortest run it keeps (16 points), and
// enough levels for the most points a series may hold.
constexpr int kRunBits = 4;
constexpr int kLevels = 27;
// More points in view than this many per pixel column: the envelope is
// drawn in their place.
constexpr double kEnvelopeDensity = 8.0;

QFont TitleFont() {
  // The program's charts title in a fixed-pitch system font; where it is
  // missing, the nearest fixed-pitch one.
  QFont font(QStringLiteral("Fixedsys"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFamilies({QStringLiteral("Fixedsys"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
  font.setPointSize(10);
  font.setBold(true);
  return font;
}

bool UsableRange(double minimum, double maximum) {
  return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum &&
         QCPRange::validRange(minimum, maximum);
}

struct TRange {
  double minimum, maximum;
};

TRange Span(double low, double high) {
  if (low < high) return {low, high};
  return {low - kLoneHalfWidth, high + kLoneHalfWidth};
}

}  // namespace

TChartView::TChartView(QWidget* parent) : QWidget(parent) {
  plot_ = new QCustomPlot(this);
  plot_->setObjectName(QStringLiteral("Plot"));
  // Nothing on the plot answers the keyboard, so it takes no focus.
  plot_->setFocusPolicy(Qt::NoFocus);
  // The mouse neither zooms nor pans.
  plot_->setInteractions(QCP::Interactions());
  plot_->setBackground(palette().window());
  plot_->setPlottingHints(QCP::phCacheLabels);

  plot_->plotLayout()->setAutoMargins(QCP::msNone);
  plot_->plotLayout()->setMargins(kMargins);
  plot_->plotLayout()->insertRow(0);
  title_ = new QCPTextElement(plot_, QString(), TitleFont());
  title_->setTextColor(Qt::black);
  plot_->plotLayout()->addElement(0, 0, title_);

  plot_->axisRect()->setBackground(QBrush(Qt::white));
  const QPen grid(Qt::black, 0, Qt::DotLine);
  for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
    axis->grid()->setPen(grid);
    axis->grid()->setZeroLinePen(grid);
    axis->grid()->setSubGridVisible(false);
    axis->setTickLabelColor(Qt::black);
  }
  // Rows are whole numbers: labels at least one apart, four minor ticks.
  plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TChartTicker(1.0, 4, 3)));
  plot_->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TChartTicker(0.0001, -1, 6)));

  graph_ = plot_->addGraph(plot_->xAxis, plot_->yAxis);
  graph_->setPen(QPen(Qt::black, 1));
  graph_->setLineStyle(QCPGraph::lsLine);
  graph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(QColor(160, 0, 0)), QBrush(Qt::red), kMarkSize));
  graph_->setAdaptiveSampling(true);
  graph_->setAntialiasedScatters(true);
  envelope_ = plot_->addGraph(plot_->xAxis, plot_->yAxis);
  envelope_->setPen(graph_->pen());
  envelope_->setLineStyle(graph_->lineStyle());
  envelope_->setScatterStyle(graph_->scatterStyle());
  envelope_->setAdaptiveSampling(true);
  envelope_->setAntialiasedScatters(true);
  envelope_->setVisible(false);
  runs_.resize(kLevels);

  connect(plot_, &QCustomPlot::beforeReplot, this, [this] { PrepareDrawing(); });
  ApplyAutomaticRange();
}

TChartView::~TChartView() = default;

std::pair<int, int> TChartView::Extremes(int from, int to) const {
  const auto points = graph_->data();
  const auto value = [&points](int i) { return (points->constBegin() + i)->value; };
  int lowest = from, highest = from;
  const auto take = [&](int low, int high) {
    if (value(low) < value(lowest)) lowest = low;
    if (value(high) > value(highest)) highest = high;
  };
  int level = 0;
  for (int i = from; i < to;) {
    const int shortest = 1 << kRunBits;
    if ((i & (shortest - 1)) != 0 || i + shortest > to) {
      take(i, i);
      ++i;
      continue;
    }
    // The longest run that starts at i and ends by `to`.
    while (level > 0 && ((i & ((shortest << level) - 1)) != 0 || i + (shortest << level) > to)) --level;
    while (level + 1 < kLevels && (i & ((shortest << (level + 1)) - 1)) == 0 &&
           static_cast<qint64>(i) + (shortest << (level + 1)) <= to)
      ++level;
    const TRun& run = runs_[static_cast<std::size_t>(level)][static_cast<std::size_t>(i >> (kRunBits + level))];
    take(run.lowest, run.highest);
    i += shortest << level;
  }
  return {lowest, highest};
}

std::vector<int> TChartView::ColumnStarts() const {
  const auto points = graph_->data();
  const int left = plot_->axisRect()->left();
  const int width = plot_->axisRect()->width();
  std::vector<int> starts(static_cast<std::size_t>(std::max(0, width)) + 1);
  for (int c = 0; c <= width; ++c) {
    const double edge = plot_->xAxis->pixelToCoord(left + c);
    starts[static_cast<std::size_t>(c)] = static_cast<int>(points->findBegin(edge, false) - points->constBegin());
  }
  // An axis drawn from right to left has its edges in descending X.
  if (plot_->xAxis->rangeReversed()) std::reverse(starts.begin(), starts.end());
  return starts;
}

std::vector<TChartView::TEnvelopeColumn> TChartView::Envelope() const {
  std::vector<TEnvelopeColumn> columns;
  if (!ordered_ || graph_->data()->isEmpty()) return columns;
  const std::vector<int> starts = ColumnStarts();
  const auto points = graph_->data();
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    if (starts[c] >= starts[c + 1]) continue;
    const auto [low, high] = Extremes(starts[c], starts[c + 1]);
    columns.push_back({static_cast<int>(c), (points->constBegin() + low)->value, (points->constBegin() + high)->value});
  }
  return columns;
}

bool TChartView::DrawsEnvelope() const { return envelope_->visible(); }

void TChartView::PrepareDrawing() {
  const QCPRange keys = plot_->xAxis->range();
  const auto points = graph_->data();
  const auto visible = points->findEnd(keys.upper) - points->findBegin(keys.lower);
  const double fit = std::max(1.0, plot_->axisRect()->width() / kMarkSize);
  const bool envelope = ordered_ && static_cast<double>(visible) > kEnvelopeDensity * plot_->axisRect()->width();
  graph_->setVisible(!envelope);
  envelope_->setVisible(envelope);
  if (!envelope) {
    envelope_->data()->clear();
    // Circles closer than their own size cannot be told apart: with more
    // points in view than circles fit side by side, every n-th point gets
    // one. The line still goes through every point (adaptive sampling keeps
    // its extremes), and a chart zoomed in far enough marks each point again.
    graph_->setScatterSkip(std::max(0, static_cast<int>(static_cast<double>(visible) / fit) - 1));
    return;
  }
  // The line through the lowest and highest point of each column, in the
  // order of the series, and on to the nearest points outside the view.
  const std::vector<int> starts = ColumnStarts();
  QVector<QCPGraphData> drawn;
  drawn.reserve(static_cast<qsizetype>(2 * starts.size() + 2));
  const auto point = [&points](int i) { return *(points->constBegin() + i); };
  if (starts.front() > 0) drawn.push_back(point(starts.front() - 1));
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    if (starts[c] >= starts[c + 1]) continue;
    const auto [low, high] = Extremes(starts[c], starts[c + 1]);
    drawn.push_back(point(std::min(low, high)));
    if (low != high) drawn.push_back(point(std::max(low, high)));
  }
  if (starts.back() < points->size()) drawn.push_back(point(starts.back()));
  envelope_->data()->set(drawn, true);
  envelope_->setScatterSkip(std::max(0, static_cast<int>(static_cast<double>(drawn.size()) / fit) - 1));
}

void TChartView::SetTitle(const QString& title) {
  title_->setText(title);
  setAccessibleName(title);
  plot_->setAccessibleName(title);
  QueueRepaint();
}

QString TChartView::Title() const { return title_->text(); }

void TChartView::SetSeriesTitle(const QString& title) {
  seriesTitle_ = title;
  graph_->setName(title);
}

void TChartView::AddPoint(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const bool inOrder = graph_->data()->isEmpty() || x >= (graph_->data()->constEnd() - 1)->key;
  graph_->addData(x, y);
  if (!inOrder && ordered_) {
    ordered_ = false;
    for (auto& level : runs_) level = {};
  }
  if (ordered_) {
    const QCPGraphDataContainer& points = *graph_->data();
    const int i = points.size() - 1;
    const auto value = [&points](int at) { return (points.constBegin() + at)->value; };
    for (int level = 0; level < kLevels; ++level) {
      std::vector<TRun>& runs = runs_[static_cast<std::size_t>(level)];
      const std::size_t run = static_cast<std::size_t>(i >> (kRunBits + level));
      if (run == runs.size()) {
        runs.push_back({i, i});
        continue;
      }
      TRun& r = runs[run];
      if (y < value(r.lowest)) r.lowest = i;
      if (y > value(r.highest)) r.highest = i;
    }
  }
  if (!hasPoints_) {
    minX_ = maxX_ = x;
    minY_ = maxY_ = y;
    hasPoints_ = true;
  } else {
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
  }
  ApplyAutomaticRange();
  QueueRepaint();
}

void TChartView::AddBreak(double x) {
  if (!std::isfinite(x)) return;
  graph_->addData(x, std::numeric_limits<double>::quiet_NaN());
  ordered_ = false;
  for (auto& level : runs_) level = {};
  QueueRepaint();
}

void TChartView::SetLimitLines(std::optional<double> low, std::optional<double> high) {
  for (QCPAbstractItem* item : limitLines_) plot_->removeItem(item);
  limitLines_.clear();
  for (const auto& [limit, name] : {std::pair{low, QStringLiteral("нижняя граница")},
                                    std::pair{high, QStringLiteral("верхняя граница")}}) {
    if (!limit) continue;
    auto* line = new QCPItemStraightLine(plot_);
    line->setPen(QPen(QColor(0xc0, 0, 0), 1, Qt::DashLine));
    line->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point1->setTypeY(QCPItemPosition::ptPlotCoords);
    line->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point2->setTypeY(QCPItemPosition::ptPlotCoords);
    line->point1->setCoords(0, *limit);
    line->point2->setCoords(1, *limit);
    line->setClipToAxisRect(true);
    auto* label = new QCPItemText(plot_);
    label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    label->position->setTypeY(QCPItemPosition::ptPlotCoords);
    label->position->setCoords(1, *limit);
    label->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
    label->setText(QStringLiteral("%1 %2").arg(name).arg(*limit));
    label->setColor(QColor(0xc0, 0, 0));
    label->setClipToAxisRect(true);
    limitLines_.push_back(line);
    limitLines_.push_back(label);
  }
  plot_->replot();
}

void TChartView::ClearSeries() {
  graph_->data()->clear();
  envelope_->data()->clear();
  for (auto& level : runs_) level = {};
  ordered_ = true;
  hasPoints_ = false;
  ApplyAutomaticRange();
  QueueRepaint();
}

int TChartView::PointCount() const { return graph_->dataCount(); }

QPointF TChartView::Point(int index) const {
  const auto it = graph_->data()->at(index);
  return {it->key, it->value};
}

QCPAxis* TChartView::Axis(TChartAxis axis) const {
  switch (axis) {
    case TChartAxis::Left: return plot_->yAxis;
    case TChartAxis::Right: return plot_->yAxis2;
    case TChartAxis::Top: return plot_->xAxis2;
    case TChartAxis::Bottom: break;
  }
  return plot_->xAxis;
}

void TChartView::SetTimeAxis() {
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setDateTimeFormat(QStringLiteral("dd.MM.yy\nhh:mm"));
  ticker->setTickCount(4);
  plot_->xAxis->setTicker(ticker);
  QueueRepaint();
}

double TChartView::Minimum(TChartAxis axis) const { return Axis(axis)->range().lower; }

double TChartView::Maximum(TChartAxis axis) const { return Axis(axis)->range().upper; }

void TChartView::ApplyAutomaticRange() {
  if (zoomed_) return;
  const TRange x = hasPoints_ ? Span(minX_, maxX_) : TRange{kEmptyLow, kEmptyHigh};
  const TRange y = hasPoints_ ? Span(minY_, maxY_) : TRange{kEmptyLow, kEmptyHigh};
  if (!UsableRange(x.minimum, x.maximum) || !UsableRange(y.minimum, y.maximum)) return;
  // The top and right axes carry no series; they follow the bottom and left.
  plot_->xAxis->setRange(x.minimum, x.maximum);
  plot_->xAxis2->setRange(x.minimum, x.maximum);
  plot_->yAxis->setRange(y.minimum, y.maximum);
  plot_->yAxis2->setRange(y.minimum, y.maximum);
}

bool TChartView::SetAxis(TChartAxis axis, double minimum, double maximum) {
  if (!UsableRange(minimum, maximum)) return false;
  zoomed_ = true;
  Axis(axis)->setRange(minimum, maximum);
  QueueRepaint();
  return true;
}

void TChartView::UndoZoom() {
  if (!zoomed_) return;
  zoomed_ = false;
  ApplyAutomaticRange();
  QueueRepaint();
}

bool TChartView::Operate(TChartOperation operation) {
  bool onX = false;
  double factor = 0.05;
  switch (operation) {
    case TChartOperation::ShiftLeft:
    case TChartOperation::ShiftRight:
      onX = true;
      factor = 0.1;
      break;
    case TChartOperation::ShiftUp:
    case TChartOperation::ShiftDown:
      factor = 0.1;
      break;
    case TChartOperation::WidenX:
    case TChartOperation::NarrowX:
      onX = true;
      break;
    case TChartOperation::WidenY:
    case TChartOperation::NarrowY:
      break;
  }
  const TChartAxis target = onX ? TChartAxis::Bottom : TChartAxis::Left;
  // The step comes from the range before the 99 percent zoom.
  const double step = (Maximum(target) - Minimum(target)) * factor;

  // Everything is computed first and applied only when all of it is usable,
  // so an abandoned operation leaves the chart as it was.
  const TChartAxis axes[] = {TChartAxis::Left, TChartAxis::Right, TChartAxis::Top, TChartAxis::Bottom};
  TRange ranges[4];
  for (int i = 0; i < 4; ++i) {
    double lo = Minimum(axes[i]);
    double hi = Maximum(axes[i]);
    if (!zoomed_) {
      const double widen = 0.01 * (hi - lo);
      lo -= widen;
      hi += widen;
    }
    ranges[i] = {lo, hi};
  }
  TRange& a = ranges[onX ? 3 : 0];
  switch (operation) {
    case TChartOperation::ShiftLeft:
    case TChartOperation::ShiftDown:
      a = {a.minimum - step, a.maximum - step};
      break;
    case TChartOperation::ShiftRight:
    case TChartOperation::ShiftUp:
      a = {a.minimum + step, a.maximum + step};
      break;
    case TChartOperation::WidenX:
    case TChartOperation::WidenY:
      a = {a.minimum + step, a.maximum - step};
      break;
    case TChartOperation::NarrowX:
    case TChartOperation::NarrowY:
      a = {a.minimum - step, a.maximum + step};
      break;
  }
  for (const TRange& r : ranges)
    if (!UsableRange(r.minimum, r.maximum)) return false;

  zoomed_ = true;
  for (int i = 0; i < 4; ++i) Axis(axes[i])->setRange(ranges[i].minimum, ranges[i].maximum);
  QueueRepaint();
  return true;
}

void TChartView::Print() {
  PrintLandscapePage(this, Title(), 1.0, [this](QPrinter& printer, const QRectF& rect) { return Render(printer, rect); });
  QueueRepaint();
}

bool TChartView::Render(QPaintDevice& device, const QRectF& rect) {
  QCPPainter painter;
  if (!painter.begin(&device)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  // Drawn at screen size, then stretched to the rectangle: text keeps the
  // size it has on the screen, and the chart fills the page whatever its
  // shape on the screen.
  const double scale = std::max(1, device.logicalDpiX()) / 96.0;
  const int width = std::max(1, static_cast<int>(rect.width() / scale));
  const int height = std::max(1, static_cast<int>(rect.height() / scale));
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / width, rect.height() / height);
  // On paper every point is drawn, at the paper's resolution.
  const bool envelope = envelope_->visible();
  graph_->setVisible(true);
  envelope_->setVisible(false);
  plot_->setBackground(QBrush(Qt::white));
  plot_->toPainter(&painter, width, height);
  plot_->setBackground(palette().window());
  graph_->setVisible(!envelope);
  envelope_->setVisible(envelope);
  return painter.end();
}

void TChartView::RepaintNow() { plot_->replot(QCustomPlot::rpImmediateRefresh); }

void TChartView::QueueRepaint() {
  // Drawing a long series costs time in proportion to its points: a chart
  // nobody sees is drawn once, when it is shown.
  if (!isVisible()) {
    repaintDue_ = true;
    return;
  }
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TChartView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!repaintDue_) return;
  repaintDue_ = false;
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TChartView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  plot_->setGeometry(rect());
}
