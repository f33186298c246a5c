// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

// 24 x 24 drawings in one style: dark outlines, one accent colour each.
const char* const kPictures[ToolBarImages::Count] = {
    // 0 new project: a page with a folded corner and a plus
    R"(<path d="M5 2h9l5 5v15H5z" fill="#fff" stroke="#345" stroke-width="1.5"/>
       <path d="M14 2v5h5" fill="none" stroke="#345" stroke-width="1.5"/>
       <path d="M12 11v8M8 15h8" stroke="#2a8a3a" stroke-width="2.4"/>)",
    // 1 open project: a folder
    R"(<path d="M2 6h7l2 2h10v12H2z" fill="#f2c14e" stroke="#7a5a10" stroke-width="1.5"/>
       <path d="M2 20l3-8h18l-3 8z" fill="#f7d77f" stroke="#7a5a10" stroke-width="1.5"/>)",
    // 2 save project: a diskette
    R"(<path d="M3 3h15l3 3v15H3z" fill="#3b6fb6" stroke="#1d3b66" stroke-width="1.5"/>
       <rect x="7" y="3.8" width="9" height="6" fill="#e8eef7"/>
       <rect x="6" y="13" width="12" height="7" fill="#fff"/>)",
    // 3 close project: a page with a cross
    R"(<path d="M5 2h9l5 5v15H5z" fill="#fff" stroke="#345" stroke-width="1.5"/>
       <path d="M8.5 11.5l7 7M15.5 11.5l-7 7" stroke="#c0392b" stroke-width="2.4"/>)",
    // 4 save results: a small chart and a diskette corner
    R"(<rect x="2" y="2" width="16" height="14" fill="#fff" stroke="#345" stroke-width="1.3"/>
       <path d="M4 13l4-5 3 3 5-7" fill="none" stroke="#c0392b" stroke-width="1.8"/>
       <path d="M12 13h10v9H12z" fill="#3b6fb6" stroke="#1d3b66" stroke-width="1.2"/>
       <rect x="14" y="13.5" width="6" height="3" fill="#e8eef7"/>)",
    // 5 load results: a small chart and a folder corner
    R"(<rect x="2" y="2" width="16" height="14" fill="#fff" stroke="#345" stroke-width="1.3"/>
       <path d="M4 13l4-5 3 3 5-7" fill="none" stroke="#c0392b" stroke-width="1.8"/>
       <path d="M11 14h4l1 1.5h7V22H11z" fill="#f2c14e" stroke="#7a5a10" stroke-width="1.2"/>)",
    // 6 preferences: three sliders
    R"(<path d="M4 6h16M4 12h16M4 18h16" stroke="#345" stroke-width="1.8"/>
       <circle cx="9" cy="6" r="2.6" fill="#3b6fb6" stroke="#1d3b66"/>
       <circle cx="16" cy="12" r="2.6" fill="#3b6fb6" stroke="#1d3b66"/>
       <circle cx="7" cy="18" r="2.6" fill="#3b6fb6" stroke="#1d3b66"/>)",
    // 7 help: a question mark in a circle
    R"(<circle cx="12" cy="12" r="10" fill="#3b6fb6" stroke="#1d3b66" stroke-width="1.2"/>
       <path d="M8.8 9.2a3.3 3.3 0 1 1 4.6 3c-1 .5-1.4 1.1-1.4 2.3" fill="none" stroke="#fff" stroke-width="2.2"/>
       <circle cx="12" cy="18" r="1.4" fill="#fff"/>)",
    // 8 shift right
    R"(<path d="M3 12h14M12 6l6 6-6 6" fill="none" stroke="#2a6a9a" stroke-width="2.6" stroke-linejoin="round"/>)",
    // 9 shift left
    R"(<path d="M21 12H7M12 6l-6 6 6 6" fill="none" stroke="#2a6a9a" stroke-width="2.6" stroke-linejoin="round"/>)",
    // 10 shift up
    R"(<path d="M12 21V7M6 12l6-6 6 6" fill="none" stroke="#2a6a9a" stroke-width="2.6" stroke-linejoin="round"/>)",
    // 11 shift down
    R"(<path d="M12 3v14M6 12l6 6 6-6" fill="none" stroke="#2a6a9a" stroke-width="2.6" stroke-linejoin="round"/>)",
    // 12 widen the horizontal scale: arrows outwards
    R"(<path d="M12 12H2M12 12h10M6 8l-4 4 4 4M18 8l4 4-4 4" fill="none" stroke="#2a8a3a" stroke-width="2.2" stroke-linejoin="round"/>
       <path d="M12 5v14" stroke="#999" stroke-width="1.2"/>)",
    // 13 narrow the horizontal scale: arrows inwards
    R"(<path d="M2 12h8M22 12h-8M6 8l4 4-4 4M18 8l-4 4 4 4" fill="none" stroke="#c0392b" stroke-width="2.2" stroke-linejoin="round"/>
       <path d="M12 5v14" stroke="#999" stroke-width="1.2"/>)",
    // 14 widen the vertical scale
    R"(<path d="M12 12V2M12 12v10M8 6l4-4 4 4M8 18l4 4 4-4" fill="none" stroke="#2a8a3a" stroke-width="2.2" stroke-linejoin="round"/>
       <path d="M5 12h14" stroke="#999" stroke-width="1.2"/>)",
    // 15 narrow the vertical scale
    R"(<path d="M12 2v8M12 22v-8M8 6l4 4 4-4M8 18l4-4 4 4" fill="none" stroke="#c0392b" stroke-width="2.2" stroke-linejoin="round"/>
       <path d="M5 12h14" stroke="#999" stroke-width="1.2"/>)",
    // 16 default scale: a frame with a 1:1 mark
    R"(<rect x="2.5" y="2.5" width="19" height="19" fill="#fff" stroke="#345" stroke-width="1.5"/>
       <path d="M7 8v9M17 8v9" stroke="#2a6a9a" stroke-width="2.2"/>
       <circle cx="12" cy="10.5" r="1.2" fill="#2a6a9a"/><circle cx="12" cy="15" r="1.2" fill="#2a6a9a"/>)",
    // 17 print: a printer
    R"(<rect x="6" y="2.5" width="12" height="6" fill="#fff" stroke="#345" stroke-width="1.4"/>
       <rect x="2.5" y="8.5" width="19" height="9" rx="1.5" fill="#8a97a8" stroke="#345" stroke-width="1.4"/>
       <rect x="6" y="14" width="12" height="7.5" fill="#fff" stroke="#345" stroke-width="1.4"/>
       <path d="M8 17h8M8 19.5h6" stroke="#345" stroke-width="1"/>)",
    // 18 about: an "i" in a circle
    R"(<circle cx="12" cy="12" r="10" fill="#2a8a3a" stroke="#1d5a26" stroke-width="1.2"/>
       <circle cx="12" cy="7" r="1.6" fill="#fff"/><path d="M12 10.5v8" stroke="#fff" stroke-width="2.6"/>)",
};

// Parses the SVG bytes and draws the whole viewBox scaled onto a pixmap of `size`. A drawing that
// fails to parse draws nothing and leaves the pixmap transparent.
QPixmap Render(const QByteArray& svg, const QSize& size) {
  QSvgRenderer renderer(svg);
  QPixmap pixmap(size);
  // A new QPixmap holds undefined pixels, so without this fill the areas between the shapes would
  // show leftover memory instead of the toolbar's background.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Keeps the diagonals and circles smooth at the smallest sizes, where one drawing unit covers
  // under one pixel.
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace

// An index outside 0..Count-1 gives a null QIcon. Each fragment in kPictures is only the inner
// shapes, so it is wrapped in an svg root whose 24 x 24 viewBox matches the coordinates they were
// drawn in.
QIcon ToolBarImages::Icon(int index) {
  if (index < 0 || index >= Count) return {};
  // With this viewBox each drawing unit becomes side/24 pixels: about 0.67 px at 16, 1 px at 24
  // and 2 px at 48. A stroke-width of 1.5 is therefore 1 px wide at 16 and 3 px at 48.
  const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") +
                         kPictures[index] + "</svg>";
  QIcon icon;
  // Each of the four sizes is rendered from the vector drawing rather than scaled from another
  // pixmap. QIcon then hands a 24 px toolbar the 24 px pixmap unchanged, and picks or scales the
  // nearest one for any other size. The SVG is parsed again for every size on every call.
  for (int side : {16, 24, 32, 48}) icon.addPixmap(Render(svg, QSize(side, side)));
  return icon;
}

// The 450 x 400 viewBox is drawn into the whole of `size`, so the text is rasterised at the pixel
// size the caller asks for.
QPixmap LogoPicture(const QSize& size) {
  // A thermometer beside the model name on a calm gradient.
  const QByteArray svg = QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 450 400">
    <defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#f4f8fc"/><stop offset="1" stop-color="#d7e4f2"/></linearGradient></defs>
    <rect width="450" height="400" fill="url(#bg)"/>
    <rect x="60" y="60" width="34" height="220" rx="17" fill="#fff" stroke="#1d3b66" stroke-width="5"/>
    <circle cx="77" cy="300" r="34" fill="#c0392b" stroke="#1d3b66" stroke-width="5"/>
    <rect x="70" y="130" width="14" height="170" fill="#c0392b"/>
    <path d="M100 100h14M100 140h14M100 180h14M100 220h14M100 260h14" stroke="#1d3b66" stroke-width="4"/>
    <text x="150" y="175" font-family="sans-serif" font-size="46" font-weight="bold" fill="#1d3b66">ВКС-4250</text>
    <text x="152" y="215" font-family="sans-serif" font-size="19" fill="#345">двухканальный цифровой</text>
    <text x="152" y="240" font-family="sans-serif" font-size="19" fill="#345">термометр-регистратор</text>
    <path d="M150 270 C200 250 230 300 280 270 S360 250 410 275" fill="none" stroke="#2a8a3a" stroke-width="4"/>
    <text x="152" y="318" font-family="sans-serif" font-size="17" font-weight="bold" fill="#2a6a9a">Автоматизированное</text><text x="152" y="340" font-family="sans-serif" font-size="17" font-weight="bold" fill="#2a6a9a">рабочее место</text>
  </svg>)svg").toUtf8();
  // Drawn fresh on each call and not cached, so a caller with a different size gets its own
  // rendering.
  return Render(svg, size);
}

// Pairs the given names with chart buttons by position: name i goes to button i with pictures[i]
// as its icon. Names beyond the number of buttons are dropped. Buttons with no name, or an empty
// one, stay as TChartToolBarSetup builds them.
TChartToolBarSetup ChartToolBarSetup(const QString& toolbarName, std::initializer_list<QString> buttonNames) {
  using namespace ToolBarImages;
  // The order here must follow TChartButton's order, because position i is the only link between a
  // button and its picture. The static_assert below checks only that the two counts agree, not the
  // order.
  static constexpr Index pictures[] = {ShiftLeft,     ShiftRight,     ShiftUp,   ShiftDown,     WidenHorizontal, NarrowHorizontal,
                                       WidenVertical, NarrowVertical, DefaultScale, SaveResults, Print};
  static_assert(std::size(pictures) == static_cast<std::size_t>(TChartButton::Count));
  TChartToolBarSetup setup;
  setup.name = toolbarName;
  std::size_t i = 0;
  for (const QString& name : buttonNames) {
    // For example, the names {"a", "", "c"} give button 0 the ShiftLeft icon and button 2 the
    // ShiftUp icon. Button 1 and every button from 3 on stay untouched.
    if (i >= setup.buttons.size()) break;
    // The third member is left value-initialised.
    if (!name.isEmpty()) setup.buttons[i] = {name, Icon(pictures[i]), {}};
    ++i;
  }
  return setup;
}
