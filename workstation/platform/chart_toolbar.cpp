// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "chart_view.h"

namespace {

// The separators take the buttons' height as well.
constexpr QSize kButtonSize(32, 24);
constexpr int kSeparatorWidth = 8;

// A thin upright line in the middle of its 8 pixels.
QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedSize(kSeparatorWidth, kButtonSize.height());
  return line;
}

}  // namespace

// Save has no common hint. Without a hint in its setup, its tooltip and accessible name start
// empty.
QString TChartToolBar::Hint(TChartButton button) {
  switch (button) {
    case TChartButton::ShiftLeft: return QStringLiteral("Сдвиг влево на 10%");
    case TChartButton::ShiftRight: return QStringLiteral("Сдвиг вправо на 10%");
    case TChartButton::ShiftUp: return QStringLiteral("Сдвиг вверх на 10%");
    case TChartButton::ShiftDown: return QStringLiteral("Сдвиг вниз на 10%");
    case TChartButton::WidenX: return QStringLiteral("Увеличить масштаб горизонтальной оси на 10%");
    case TChartButton::NarrowX: return QStringLiteral("Уменьшить масштаб горизонтальной оси на 10%");
    case TChartButton::WidenY: return QStringLiteral("Увеличить масштаб вертикальной оси на 10%");
    case TChartButton::NarrowY: return QStringLiteral("Уменьшить масштаб вертикальной оси на 10%");
    case TChartButton::DefaultScale: return QStringLiteral("Масштаб по умолчанию (100%)");
    case TChartButton::Print: return QStringLiteral("Распечатать график");
    case TChartButton::Save:
    case TChartButton::Count: break;
  }
  return {};
}

// The order of the add calls is the order on screen. Each kind that is not added keeps a null slot
// in buttons_.
TChartToolBar::TChartToolBar(TChartView* chart, const TChartToolBarSetup& setup) : QFrame(chart) {
  setObjectName(setup.name);
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  // One pixel below the buttons for the line along the bottom edge.
  row->setContentsMargins(0, 0, 0, 1);
  row->setSpacing(0);
  // The toolbar's size follows its row's size hint, so it never stretches with the chart.
  row->setSizeConstraint(QLayout::SetFixedSize);

  // A page with two charts has two such toolbars: the accessible names say
  // which chart a button works (the hints do not).
  const QString chartName = chart->accessibleName().isEmpty() ? chart->Title() : chart->accessibleName();
  // Each call builds one button from the setup's entry for its kind and stores it in that kind's
  // slot in buttons_.
  auto add = [&](TChartButton kind, auto action) {
    const TChartButtonSetup& b = setup.buttons[static_cast<std::size_t>(kind)];
    auto* button = new QToolButton(this);
    button->setObjectName(b.name);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize);
    button->setIconSize(QSize(16, 16));
    button->setIcon(b.icon);
    const QString hint = b.hint.isEmpty() ? Hint(kind) : b.hint;
    button->setToolTip(hint);
    // The accessible name is the hint followed by " — " and the chart's accessible name, or its
    // title when that name is empty.
    button->setAccessibleName(chartName.isEmpty() ? hint : hint + QStringLiteral(" — ") + chartName);
    // Tab reaches the buttons, but a click does not take focus from the field being edited.
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QToolButton::clicked, this, action);
    row->addWidget(button);
    buttons_[static_cast<std::size_t>(kind)] = button;
  };
  // Each operation gets its own callable, which captures the chart and the operation by value.
  auto operate = [chart](TChartOperation op) { return [chart, op] { chart->Operate(op); }; };

  add(TChartButton::ShiftLeft, operate(TChartOperation::ShiftLeft));
  add(TChartButton::ShiftRight, operate(TChartOperation::ShiftRight));
  add(TChartButton::ShiftUp, operate(TChartOperation::ShiftUp));
  add(TChartButton::ShiftDown, operate(TChartOperation::ShiftDown));
  row->addWidget(Separator(this));
  add(TChartButton::WidenX, operate(TChartOperation::WidenX));
  add(TChartButton::NarrowX, operate(TChartOperation::NarrowX));
  row->addWidget(Separator(this));
  add(TChartButton::WidenY, operate(TChartOperation::WidenY));
  add(TChartButton::NarrowY, operate(TChartOperation::NarrowY));
  row->addWidget(Separator(this));
  add(TChartButton::DefaultScale, [chart] { chart->UndoZoom(); });
  row->addWidget(Separator(this));
  // Save is added only when its setup names it, and it always sits just before Print.
  if (!setup.buttons[static_cast<std::size_t>(TChartButton::Save)].name.isEmpty()) {
    add(TChartButton::Save, [this] { emit SaveClicked(); });
    row->addWidget(Separator(this));
  }
  add(TChartButton::Print, [chart] { chart->Print(); });

  // The toolbar sits at the chart's top left corner, sized to its buttons. It is raised above the
  // chart's other children, such as the plot.
  move(0, 0);
  adjustSize();
  raise();
}

void TChartToolBar::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  // The line runs along the bottom row of pixels in the palette's Mid colour, after the frame
  // itself is painted.
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
