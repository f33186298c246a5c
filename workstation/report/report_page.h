// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of a report laid out top to bottom: headings, wrapped paragraphs,
// label-value lines, tables whose header comes again on each new page, and
// blocks of a given height (charts, signatures) kept whole. The same calls
// run twice: first without a painter, to count the pages, then painting, so
// that each footer can say "Стр. N из M".
#pragma once

#include <QFont>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QPagedPaintDevice;

namespace Report {

// The fonts of a report: DejaVu Sans (Cyrillic, shipped by Debian's
// fonts-dejavu-core) when it can be found, else the system's sans serif.
struct TReportFonts {
  QFont text, bold, small, smallBold, title, mono;
};
TReportFonts ReportFonts();

class TPageWriter {
 public:
  // `painter` null: only measuring. `pages`: the count of the measuring run
  // (0 while measuring).
  TPageWriter(QPagedPaintDevice* device, QPainter* painter, const TReportFonts& fonts, int pages,
              const QString& footer);

  double Mm(double mm) const { return mm * dpi_ / 25.4; }
  double Width() const { return width_; }
  const TReportFonts& Fonts() const { return fonts_; }
  QPainter* Painter() const { return painter_; }
  int Pages() const { return page_; }
  bool Failed() const { return failed_; }

  // A heading kept with at least `keep` (device units) of what follows.
  void Heading(const QString& text, const QFont& font, double keep = 0);
  void Paragraph(const QString& text, const QFont& font);
  // Labels in a column of `labelWidth` (a share of the width), values wrapped beside them.
  void Pairs(const QList<QPair<QString, QString>>& pairs, double labelWidth = 0.3);
  // Columns of the given shares of the width; rows wrap within their cells.
  void Table(const QStringList& headers, const QList<double>& widths, const QList<QStringList>& rows);
  // A block of `height` kept on one page; `draw` paints it at `top` when painting.
  void Block(double height, const std::function<void(double top)>& draw);
  void Space(double mm) { y_ += Mm(mm); }
  // Ends the last page (its footer).
  void Finish();

 private:
  double Height(const QString& text, const QFont& font, double width) const;
  // Makes room for `height`: a new page when it does not fit on this one.
  double Take(double height);
  void NewPage();
  void Footer();
  void Text(const QRectF& rect, const QString& text, const QFont& font, int flags = Qt::TextWordWrap);

  QPagedPaintDevice* device_;
  QPainter* painter_;
  TReportFonts fonts_;
  int pages_;
  QString footer_;
  double dpi_, width_, bottom_;
  double y_ = 0;
  int page_ = 1;
  bool failed_ = false;
};

}  // namespace Report
