// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the operator can reach every control of a page with the mouse: the
// point at the centre of each field, list, button and table row, once its
// scroll area (if any) has brought it into view, must be that control, not a
// neighbour lying over it, the status bar, or a point outside the window.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace Reach {

inline bool IsControl(const QWidget* w) {
  if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QTabBar*>(w) ||
      qobject_cast<const QHeaderView*>(w))
    return false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// A control that is part of another (the edit field of a list, the step
// buttons of a number field) is reached through its owner.
inline bool InsideControl(const QWidget* w, const QWidget* page) {
  for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
    if (IsControl(p)) return true;
  return false;
}

inline QString Describe(const QWidget* w) {
  QString name = w->objectName();
  if (name.isEmpty()) name = w->accessibleName();
  if (name.isEmpty()) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) name = b->text().trimmed();
  }
  return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// Brings `point` (in `w`'s coordinates) into view in every scroll area
// around `w`, innermost first.
inline void ScrollTo(QWidget* w, QPoint point) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(w)) continue;
    const QPoint inContent = w->mapTo(area->widget(), point);
    area->ensureVisible(inContent.x(), inContent.y(), 4, 4);
    QCoreApplication::processEvents();
  }
}

// The points an operator aims at: the centre of the control, and for a table
// the centre of every row's last cell.
inline QList<QPoint> Targets(QWidget* w) {
  QList<QPoint> points;
  if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
    const int rows = view->model()->rowCount();
    const int last = view->model()->columnCount() - 1;
    for (int row = 0; row < rows && last >= 0; ++row) {
      const QRect cell = view->visualRect(view->model()->index(row, last));
      // Rows a table scrolls to itself are reached through its own scroll bar.
      if (cell.isValid() && view->viewport()->rect().contains(cell.center()))
        points << view->viewport()->mapTo(w, cell.center());
    }
    if (points.isEmpty()) points << w->rect().center();
    return points;
  }
  points << w->rect().center();
  return points;
}

// The controls of `page` that cannot be reached, each with what lies at its
// centre instead. The page must be on the screen (its window shown).
inline QStringList Unreachable(QWidget* page) {
  QStringList problems;
  QWidget* window = page->window();
  const auto controls = page->findChildren<QWidget*>();
  for (QWidget* w : controls) {
    if (!IsControl(w) || InsideControl(w, page) || !w->isVisibleTo(window)) continue;
    for (const QPoint target : Targets(w)) {
      ScrollTo(w, target);
      const QPoint at = w->mapTo(window, target);
      QWidget* hit = window->rect().contains(at) ? window->childAt(at) : nullptr;
      if (hit && (hit == w || w->isAncestorOf(hit))) continue;
      problems << QStringLiteral("%1 at (%2, %3): %4")
                      .arg(Describe(w))
                      .arg(at.x())
                      .arg(at.y())
                      .arg(hit ? Describe(hit) : QStringLiteral("outside the window"));
    }
  }
  return problems;
}

}  // namespace Reach
