// SPDX-License-Identifier: GPL-3.0-or-later
// A period report drawn on pages: on any page device (a QPrinter for the
// window's preview and printing), or into a PDF/A-1b file with its fonts
// embedded and its text searchable.
//
//   QPrinter printer;  printer.setPageLayout(Report::ReportPageLayout());
//   if (!Report::DrawReport(data, &printer, &error)) show(error);
//   if (!Report::WriteReportPdf(data, "/srv/reports/холод-1.pdf", &error)) show(error);
//
// The pages are laid out first and then drawn, so that each says "Стр. N
// из M". Needs a QGuiApplication (the offscreen platform will do).
#pragma once

#include <QPageLayout>
#include <QString>

#include "report_data.h"

class QPagedPaintDevice;

namespace Report {

// A4 upright, 25 mm on the left for filing, 10 mm on the right, 15 mm above
// and 12 mm below.
QPageLayout ReportPageLayout();

// Draws the report on `device` within its page layout (give a printer
// ReportPageLayout() first). False with a
// Russian sentence in `error` when the device cannot be painted on.
bool DrawReport(const TReportData& data, QPagedPaintDevice* device, QString* error);

// Writes the report as a PDF/A-1b file: made whole in memory, then written
// under a temporary name beside `path` and renamed into place, so that a
// failure leaves no file (and an existing one as it was).
bool WriteReportPdf(const TReportData& data, const QString& path, QString* error);

}  // namespace Report
