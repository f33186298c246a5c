// SPDX-License-Identifier: GPL-3.0-or-later
// TChartView: the program's line chart with one series, drawn by
// QCustomPlot. All charts of the program share its look: a title in a
// fixed-pitch font, a white plot area with black dotted grids, no legend,
// margins of 5 pixels (25 at the top, where the toolbar sits), a black line
// through the points with a red circle on each, and labels in the program's
// number format (chart_ticker.h).
//
// Scaling: a chart is either automatic (its four axes follow the points) or
// zoomed (its axes keep the values the program gave them). The automatic
// state is what the chart returns to on UndoZoom(); points that arrive
// while zoomed do not move the axes.
//
// The shift and scale operations act on the bottom axis (X) or the left
// axis (Y). The first one on an automatic chart first widens all four axes
// by 1 percent of their range on each side ("99 percent") and zooms the
// chart; the step itself is computed from the range before that.
//
// Drawing stays fast with many points: QCustomPlot's adaptive sampling draws
// only what the pixels can show, circles are thinned out where they would
// overlap, the axis bounds are kept as points arrive (never searched), and
// repaints are queued so that a burst of points costs one repaint.
//
// A series of millions of points is drawn from its envelope: for each pixel
// column of the plot, the lowest and the highest point whose X falls in it.
// A tree of the minima and maxima of ever larger runs of points is kept up
// to date as points arrive, so the envelope of any range costs a few steps
// per column however many points the series holds; a chart zoomed in until
// few points are in view draws the points themselves again. Every point
// stays in the series (PointCount, Point). A series with breaks, or with
// points added out of order, is always drawn from its points.
#pragma once

#include <optional>
#include <vector>

#include <QPointF>
#include <QWidget>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPAbstractItem;
class QCPGraph;
class QCPTextElement;
class QPaintDevice;
class QRectF;

enum class TChartAxis { Left, Right, Top, Bottom };

enum class TChartOperation {
  ShiftLeft,   // bottom axis: minimum and maximum - 10 %
  ShiftRight,  // bottom axis: + 10 %
  ShiftUp,     // left axis: + 10 %
  ShiftDown,   // left axis: - 10 %
  WidenX,      // bottom axis: the range shrinks by 5 % at each end
  NarrowX,     // bottom axis: the range grows by 5 % at each end
  WidenY,      // left axis: shrinks by 5 % at each end
  NarrowY,     // left axis: grows by 5 % at each end
};

class TChartView : public QWidget {
  Q_OBJECT

 public:
  explicit TChartView(QWidget* parent = nullptr);
  ~TChartView() override;

  void SetTitle(const QString& title);
  QString Title() const;
  void SetSeriesTitle(const QString& title);
  QString SeriesTitle() const { return seriesTitle_; }

  // The series. Points are kept in ascending X; adding one at the end is
  // cheap whatever the count.
  void AddPoint(double x, double y);
  void ClearSeries();
  // A break in the line at `x`: the points before and after are not joined
  // (a stretch without values). Not a point of the bounds.
  void AddBreak(double x);
  // Dashed red lines across the plot at a low and a high limit (either may
  // be absent; none takes them away); each is named at its right end. They
  // stay through ClearSeries.
  void SetLimitLines(std::optional<double> low, std::optional<double> high);
  int LimitLineCount() const { return int(limitLines_.size()); }
  int PointCount() const;
  QPointF Point(int index) const;

  // The bottom axis as date and time: X in seconds since 1970 of a clock
  // without zone (read as UTC), labels "dd.MM.yy" over "hh:mm".
  void SetTimeAxis();

  double Minimum(TChartAxis axis) const;
  double Maximum(TChartAxis axis) const;
  // Sets one axis; an automatic chart is zoomed first, keeping its other
  // axes. False, with nothing changed, when minimum is not below maximum or
  // the values are no usable range.
  bool SetAxis(TChartAxis axis, double minimum, double maximum);
  bool Zoomed() const { return zoomed_; }
  // Default scale: back to automatic scaling. On an automatic chart it
  // changes nothing.
  void UndoZoom();
  // One of the eight shift and scale operations. An operation that would
  // give no usable range is abandoned silently (false, nothing changed).
  bool Operate(TChartOperation operation);

  // Prints the chart on the printer of the print seam, in landscape, filling
  // the page inside margins of 1 percent. No printer, or a failing printer,
  // gives the error box of the print seam.
  void Print();
  // Draws the chart on `device` (a printer, an image), stretched over `rect`
  // (device pixels), on a white ground: what Print() puts on the page. False
  // when no painter could be opened on the device.
  bool Render(QPaintDevice& device, const QRectF& rect);

  // The envelope of the points in view: for each pixel column of the plot
  // that holds points (those whose X lies from the X of the column's left
  // edge up to that of the next column's), the lowest and highest Y, and
  // the column from 0 at the left edge. Found in the tree of minima and
  // maxima, whatever the points in view.
  struct TEnvelopeColumn {
    int column;
    double minimum, maximum;
  };
  std::vector<TEnvelopeColumn> Envelope() const;
  // Whether the last repaint drew the envelope rather than the points.
  bool DrawsEnvelope() const;

  // Repaints now rather than at the next pass of the event loop.
  void RepaintNow();
  // The drawing component, for measuring and for tests.
  QCustomPlot* Plot() const { return plot_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCPAxis* Axis(TChartAxis axis) const;
  // Sets the axes from the kept bounds while the chart is automatic.
  void ApplyAutomaticRange();
  void QueueRepaint();
  // Before each repaint: the envelope or the points, and fewer circles
  // where more points are in view than circles fit.
  void PrepareDrawing();
  // The lowest and highest point among points [from, to) of the series (to
  // above from), as their indexes, from the tree.
  std::pair<int, int> Extremes(int from, int to) const;
  // Pixel column edges of the plot as X values and the indexes of the first
  // point at or after each.
  std::vector<int> ColumnStarts() const;

  QCustomPlot* plot_ = nullptr;
  QCPGraph* graph_ = nullptr;
  QCPTextElement* title_ = nullptr;
  QString seriesTitle_;
  bool zoomed_ = false;
  // A repaint asked for while the chart was not shown (its page behind
  // another, the window hidden): done when it is shown, not once a point.
  bool repaintDue_ = false;
  // The envelope as a second graph, drawn in the series' place.
  QCPGraph* envelope_ = nullptr;
  std::vector<QCPAbstractItem*> limitLines_;
  // Level k holds the lowest and highest of each run of 16 << k points (the
  // last run of a level may be shorter). Kept while the series is in order
  // and without breaks.
  struct TRun {
    int lowest, highest;
  };
  std::vector<std::vector<TRun>> runs_;
  bool ordered_ = true;
  // Bounds of the points, kept as they arrive.
  bool hasPoints_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};
