// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_page.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <algorithm>

namespace Report {

namespace {

// The family of a font file, added once for the process.
QString FamilyOf(const QString& file) {
  // A file that cannot be loaded gives -1 and so an empty family list; value(0) then returns an
  // empty string.
  const int id = QFontDatabase::addApplicationFont(file);
  const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
  return families.value(0);
}

// Builds one report font from a family, a point size and a weight.
QFont Font(const QString& family, double points, bool bold = false) {
  QFont font(family);
  font.setPointSizeF(points);
  font.setBold(bold);
  // Outlines, not hinted pixels: the same widths on paper and on screen.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace

// The function-local statics run their loaders once per process, so each font file is added only
// once however often ReportFonts is called.
TReportFonts ReportFonts() {
  // The files themselves, so that no font configuration of the machine
  // (or its absence, offscreen) picks another face.
  static const QString sans = [] {
    const QString family = FamilyOf(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // The bold file is only registered; its family name is not used.
    FamilyOf(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    // Falls back to the family's name when the file is missing, leaving the choice to the font
    // database.
    return family.isEmpty() ? QStringLiteral("DejaVu Sans") : family;
  }();
  static const QString mono = [] {
    const QString family = FamilyOf(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    return family.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : family;
  }();
  // Order follows TReportFonts: text 9 pt, bold 9 pt, small 7.5 pt, smallBold 7.5 pt, title 14 pt
  // bold, mono 7.5 pt.
  return {Font(sans, 9), Font(sans, 9, true), Font(sans, 7.5), Font(sans, 7.5, true), Font(sans, 14, true),
          Font(mono, 7.5)};
}

TPageWriter::TPageWriter(QPagedPaintDevice* device, QPainter* painter, const TReportFonts& fonts, int pages,
                         const QString& footer)
    : device_(device), painter_(painter), fonts_(fonts), pages_(pages), footer_(footer) {
  // Mm converts with this resolution; at 600 dpi, Mm(1) = 600 / 25.4 ≈ 23.6 device units.
  dpi_ = device->logicalDpiY();
  width_ = device->width();
  // The footer's line and its text below the content.
  bottom_ = device->height() - Mm(8);
}

double TPageWriter::Height(const QString& text, const QFont& font, double width) const {
  const QFontMetricsF metrics(font, device_);
  // An empty line still takes one line's height, so blank lines in a paragraph keep their space.
  if (text.isEmpty()) return metrics.height();
  // Measures wrapped text in a box of the given width and practically unbounded height.
  return metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text).height();
}

// Draws nothing while measuring, so both runs can make the same calls.
void TPageWriter::Text(const QRectF& rect, const QString& text, const QFont& font, int flags) {
  if (painter_ == nullptr) return;
  painter_->setFont(font);
  painter_->drawText(rect, flags, text);
}

double TPageWriter::Take(double height) {
  // A block taller than a page starts on a page of its own and is cut.
  if (y_ + height > bottom_ && y_ > 0) NewPage();
  // Returns where the block goes and moves the cursor below it.
  const double top = y_;
  y_ += height;
  return top;
}

// Draws the ending page's footer first. While measuring, the device gets no new page; only the
// count grows, and it matches the painting run only as long as both runs lay out the same content.
void TPageWriter::NewPage() {
  Footer();
  if (painter_ != nullptr && !device_->newPage()) failed_ = true;
  ++page_;
  y_ = 0;
}

void TPageWriter::Footer() {
  if (painter_ == nullptr) return;
  // The footer text sits 5 mm above the bottom with a rule 1 mm above it, inside the space below
  // bottom_.
  const double top = device_->height() - Mm(5);
  painter_->setPen(QPen(Qt::black, Mm(0.2)));
  painter_->drawLine(QPointF(0, top - Mm(1)), QPointF(width_, top - Mm(1)));
  const QRectF line(0, top, width_, Mm(5));
  painter_->setPen(Qt::black);
  Text(line, footer_, fonts_.small, Qt::AlignLeft | Qt::AlignTop);
  // The total is at least the current page, so the painting run never prints a page number above
  // the total it shows.
  Text(line, QStringLiteral("Стр. %1 из %2").arg(page_).arg(std::max(pages_, page_)), fonts_.small,
       Qt::AlignRight | Qt::AlignTop);
}

void TPageWriter::Heading(const QString& text, const QFont& font, double keep) {
  // The heading must fit together with `keep` more device units, so it is not left alone at the
  // foot of a page; at the top of a page it is placed anyway.
  const double height = Height(text, font, width_);
  if (y_ + height + keep > bottom_ && y_ > 0) NewPage();
  const double top = Take(height);
  Text(QRectF(0, top, width_, height), text, font);
  Space(1);
}

void TPageWriter::Paragraph(const QString& text, const QFont& font) {
  // Line by line, so that a long paragraph may go on on the next page.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const double height = Height(line, font, width_);
    const double top = Take(height);
    Text(QRectF(0, top, width_, height), line, font);
  }
}

void TPageWriter::Pairs(const QList<QPair<QString, QString>>& pairs, double labelWidth) {
  // Example: width 1000 with labelWidth 0.3 gives a 300-unit label column, a 2 mm gap and the rest
  // for values.
  const double label = width_ * labelWidth, gap = Mm(2), value = width_ - label - gap;
  for (const auto& [name, text] : pairs) {
    // A line is as tall as the taller of its wrapped label and value, plus 0.6 mm between lines.
    const double height = std::max(Height(name, fonts_.text, label), Height(text, fonts_.text, value));
    const double top = Take(height + Mm(0.6));
    Text(QRectF(0, top, label, height), name, fonts_.text);
    Text(QRectF(label + gap, top, value, height), text, fonts_.text);
  }
}

void TPageWriter::Table(const QStringList& headers, const QList<double>& widths, const QList<QStringList>& rows) {
  const double pad = Mm(0.8);
  QList<double> left, cell;
  double x = 0;
  // `left` holds each column's start, and `x` ends as the total width the header fill and row
  // rules span; shares summing to 1 give the full width.
  for (const double w : widths) left << x, cell << width_ * w, x += width_ * w;
  const auto rowHeight = [&](const QStringList& row, const QFont& font) {
    double h = 0;
    // Cells beyond the shorter of the row and the widths are ignored, both when measuring and when
    // drawing.
    for (qsizetype i = 0; i < row.size() && i < cell.size(); ++i)
      h = std::max(h, Height(row[i], font, cell[i] - 2 * pad));
    return h + 2 * pad;
  };
  const auto drawRow = [&](const QStringList& row, const QFont& font, double top, double height, bool header) {
    if (painter_ == nullptr) return;
    if (header) painter_->fillRect(QRectF(0, top, x, height), QColor(230, 230, 230));
    painter_->setPen(QPen(QColor(150, 150, 150), Mm(0.15)));
    painter_->drawLine(QPointF(0, top + height), QPointF(x, top + height));
    painter_->setPen(Qt::black);
    for (qsizetype i = 0; i < row.size() && i < cell.size(); ++i)
      Text(QRectF(left[i] + pad, top + pad, cell[i] - 2 * pad, height - 2 * pad), row[i], font);
  };
  const double headerHeight = rowHeight(headers, fonts_.smallBold);
  // The header with the first row, and again at the top of each page.
  const auto header = [&] { drawRow(headers, fonts_.smallBold, Take(headerHeight), headerHeight, true); };
  // The header is kept with the first row: when both do not fit, the table starts on a new page.
  const double first = rows.isEmpty() ? 0 : rowHeight(rows.first(), fonts_.small);
  if (y_ + headerHeight + first > bottom_ && y_ > 0) NewPage();
  header();
  for (const QStringList& row : rows) {
    const double height = rowHeight(row, fonts_.small);
    // Each row that does not fit starts a new page, which begins with the header again.
    if (y_ + height > bottom_) {
      NewPage();
      header();
    }
    drawRow(row, fonts_.small, Take(height), height, false);
  }
}

// The whole height is reserved before drawing, so a block is never split; `draw` runs only when
// painting.
void TPageWriter::Block(double height, const std::function<void(double)>& draw) {
  const double top = Take(height);
  if (painter_ != nullptr) draw(top);
}

// NewPage draws the footers of every earlier page, so only the last page needs one here.
void TPageWriter::Finish() { Footer(); }

}  // namespace Report
