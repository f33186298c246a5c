// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's chart in a report, drawn as vectors: the per-column envelope
// of its values (one polygon a stretch with values, never every value, so
// a year costs what a day does), its limits as dashed lines, its
// excursions shaded and its gaps greyed. Opaque colours only: PDF/A-1
// allows no transparency.
#pragma once

#include <QRectF>

#include "report_data.h"
#include "report_page.h"

namespace Report {

// Draws the chart of `channel` in `area` (device units; `mm` converts).
void DrawChart(QPainter* painter, const QRectF& area, const TReportData& data, const TChannelReport& channel,
               const TReportFonts& fonts, double mm);

}  // namespace Report
