// SPDX-License-Identifier: GPL-3.0-or-later
// The small toolbar every chart carries at its top left corner: shift the
// visible area, widen or narrow either axis, return to automatic scaling,
// and print; the measurement charts add a button that saves the results.
// Flat buttons of 32 x 24 pixels, separators 8 pixels wide, a line along the
// bottom edge, one row. The buttons run the chart's own operations; the
// save button only signals, its owner decides what saving means.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QString>
#include <array>

class QToolButton;
class TChartView;

enum class TChartButton {
  ShiftLeft,
  ShiftRight,
  ShiftUp,
  ShiftDown,
  WidenX,
  NarrowX,
  WidenY,
  NarrowY,
  DefaultScale,
  Save,  // only when it has a name
  Print,
  Count
};

struct TChartButtonSetup {
  QString name;  // object name of the button
  QIcon icon;
  QString hint;  // empty: the common hint of the operation
};

struct TChartToolBarSetup {
  QString name;  // object name of the toolbar
  std::array<TChartButtonSetup, static_cast<std::size_t>(TChartButton::Count)> buttons;
  TChartButtonSetup& operator[](TChartButton b) { return buttons[static_cast<std::size_t>(b)]; }
};

class TChartToolBar : public QFrame {
  Q_OBJECT

 public:
  // Sits inside `chart`, at its top left corner.
  TChartToolBar(TChartView* chart, const TChartToolBarSetup& setup);

  // Null for a button the toolbar does not have.
  QToolButton* Button(TChartButton button) const { return buttons_[static_cast<std::size_t>(button)]; }
  // The common hint of an operation ("Сдвиг влево на 10%").
  static QString Hint(TChartButton button);

 signals:
  void SaveClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<QToolButton*, static_cast<std::size_t>(TChartButton::Count)> buttons_{};
};
