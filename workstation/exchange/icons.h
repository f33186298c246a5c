// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the program, drawn as SVG so that they stay sharp at any
// size: the image list `ToolBarImages` (19 pictures, shared by the toolbar,
// the main menu and the chart toolbars) and the splash and About pictures.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <initializer_list>

#include "platform/chart_toolbar.h"

namespace ToolBarImages {
enum Index {
  NewProject = 0,
  OpenProject,
  SaveProject,
  CloseProject,
  SaveResults,
  LoadResults,
  Preferences,
  Help,
  ShiftRight,
  ShiftLeft,
  ShiftUp,
  ShiftDown,
  WidenHorizontal,
  NarrowHorizontal,
  WidenVertical,
  NarrowVertical,
  DefaultScale,
  Print,
  About,
  Count
};
QIcon Icon(int index);
}  // namespace ToolBarImages

// The splash picture (450 x 400) and the About picture (450 x 550).
QPixmap LogoPicture(const QSize& size);

// A chart toolbar with the pictures of ToolBarImages: the object names of
// its buttons in the toolbar's order (shift left, right, up, down, widen and
// narrow X, widen and narrow Y, default scale, save, print); an empty name
// leaves the button out.
TChartToolBarSetup ChartToolBarSetup(const QString& toolbarName, std::initializer_list<QString> buttonNames);
