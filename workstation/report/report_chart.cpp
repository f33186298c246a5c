// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_chart.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace Report {

namespace {

// A step of 1, 2 or 5 times a power of ten that cuts `span` in about `count` parts.
double NiceStep(double span, int count) {
  // The step is the raw share rounded up to 1, 2 or 5 times its power of ten. For example, span 37
  // in 5 parts gives raw 7.4 and power 1; 7.4 exceeds 5, so the step is 10. Span 12 gives raw 2.4,
  // so the step is 5.
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

QString Tick(double value, double step) {
  // Step 0.05 gives ceil(1.301) = 2 decimals. The 1e-9 keeps an exact power such as 0.1 at 1
  // decimal should log10 come out a hair beyond it.
  const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
  return QString::number(value, 'f', decimals);
}

}  // namespace

void DrawChart(QPainter* painter, const QRectF& area, const TReportData& data, const TChannelReport& ch,
               const TReportFonts& fonts, double mm) {
  // The insets leave 14 mm on the left for the tick labels and unit, and 7 mm below for the time
  // labels.
  const QRectF plot(area.left() + 14 * mm, area.top() + 2 * mm, area.width() - 16 * mm, area.height() - 9 * mm);
  const qint64 from = data.from.toMSecsSinceEpoch(), to = data.to.toMSecsSinceEpoch();
  // At least 1 ms, so X never divides by zero when the period is empty.
  const double span = double(std::max<qint64>(to - from, 1));

  // The values' range (the figures of the values counted: a record left
  // out for its CRC never stretches the scale) with the limits.
  double low = INFINITY, high = -INFINITY;
  if (ch.statistics.count > 0) low = ch.statistics.least, high = ch.statistics.most;
  if (ch.hasSet) {
    for (const std::optional<double>& limit : {ch.set.low, ch.set.high})
      if (limit) low = std::min(low, *limit), high = std::max(high, *limit);
  }
  // With no counted values and no limits the scale is 0..1.
  if (!std::isfinite(low)) low = 0, high = 1;
  // A flat range, e.g. every value 5, widens to 4..6, so Y never divides by zero.
  if (high - low < 1e-9) low -= 1, high += 1;
  // 8% on each side: 4..6 gives a margin of 0.16, so the scale runs 3.84..6.16.
  const double margin = (high - low) * 0.08;
  low -= margin, high += margin;
  const auto X = [&](qint64 ms) { return plot.left() + plot.width() * double(ms - from) / span; };
  const auto Y = [&](double v) { return plot.bottom() - plot.height() * (v - low) / (high - low); };

  // The clip keeps fills, envelope and limits inside the plot; restore() lifts it before the frame
  // and labels, which lie outside.
  painter->save();
  painter->setClipRect(plot);
  // Gaps grey, excursions red, under everything else.
  for (const Limits::TGap& g : ch.assessment.gaps)
    painter->fillRect(QRectF(QPointF(X(g.fromMs), plot.top()), QPointF(X(g.toMs), plot.bottom())),
                      QColor(232, 232, 232));
  for (const Limits::TExcursion& e : ch.assessment.excursions) {
    // An excursion as short as an instant is still drawn 0.4 mm wide.
    const double left = X(e.startMs), right = std::max(X(e.endMs), left + 0.4 * mm);
    painter->fillRect(QRectF(QPointF(left, plot.top()), QPointF(right, plot.bottom())), QColor(255, 205, 205));
  }
  // The grid.
  const double step = NiceStep(high - low, 5);
  painter->setPen(QPen(QColor(215, 215, 215), 0.15 * mm));
  QList<double> ticks;
  // Ticks start at the first multiple of the step not below low; they are kept for the labels
  // drawn after the clip is lifted.
  for (double v = std::ceil(low / step) * step; v <= high; v += step) {
    ticks << v;
    painter->drawLine(QPointF(plot.left(), Y(v)), QPointF(plot.right(), Y(v)));
  }
  // The envelope: a polygon of the greatest values forth and the least back
  // for each stretch of columns with values.
  const QColor line(40, 80, 170);
  painter->setPen(QPen(line, 0.25 * mm));
  painter->setBrush(QColor(120, 150, 215));
  const qsizetype columns = ch.chart.size();
  for (qsizetype i = 0; i < columns;) {
    if (!ch.chart[i].has) {
      ++i;
      continue;
    }
    // j ends the stretch i..j-1 of consecutive columns that have values.
    qsizetype j = i;
    while (j < columns && ch.chart[j].has) ++j;
    QPolygonF polygon;
    // Each column's point sits at its centre: with 4 columns, column 0 lies at 1/8 of the width.
    const auto columnX = [&](qsizetype k) { return plot.left() + plot.width() * (double(k) + 0.5) / double(columns); };
    for (qsizetype k = i; k < j; ++k) polygon << QPointF(columnX(k), Y(ch.chart[k].most));
    for (qsizetype k = j - 1; k >= i; --k) polygon << QPointF(columnX(k), Y(ch.chart[k].least));
    // A stretch of one column gives just its greatest and least point at one x, drawn as a
    // vertical line.
    if (polygon.size() == 2)
      painter->drawLine(polygon[0], polygon[1]);
    else
      painter->drawPolygon(polygon);
    i = j;
  }
  // The limits.
  if (ch.hasSet) {
    QPen dashed(QColor(200, 0, 0), 0.35 * mm, Qt::DashLine);
    painter->setPen(dashed);
    for (const std::optional<double>& limit : {ch.set.low, ch.set.high})
      if (limit) painter->drawLine(QPointF(plot.left(), Y(*limit)), QPointF(plot.right(), Y(*limit)));
  }
  painter->restore();

  painter->setPen(QPen(Qt::black, 0.2 * mm));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(plot);
  painter->setFont(fonts.small);
  for (const double v : ticks)
    painter->drawText(QRectF(area.left(), Y(v) - 2 * mm, 13 * mm, 4 * mm), Qt::AlignRight | Qt::AlignVCenter,
                      Tick(v, step));
  painter->drawText(QRectF(area.left(), plot.top() - 2 * mm, 13 * mm, 4 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                    ch.unit);
  // Times along the bottom: days for a period of days, hours within a day.
  const bool days = to - from >= 2 * 86400000LL;
  const QString format = days ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM HH:mm");
  const int labels = 6;
  for (int k = 0; k <= labels; ++k) {
    const qint64 ms = from + qint64(span * k / labels);
    const double x = X(ms);
    painter->drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 1 * mm));
    const Qt::Alignment align = k == 0 ? Qt::AlignLeft : k == labels ? Qt::AlignRight : Qt::AlignHCenter;
    const double w = 24 * mm;
    // The end labels are anchored inward, so they stay within the plot's edges.
    const double left = k == 0 ? x : k == labels ? x - w : x - w / 2;
    painter->drawText(QRectF(left, plot.bottom() + 1.2 * mm, w, 4 * mm), int(align) | Qt::AlignTop,
                      QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(format));
  }
}

}  // namespace Report
