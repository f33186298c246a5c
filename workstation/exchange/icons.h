// The pictures of the program, drawn as SVG so that they stay sharp at any
// size: the image list `ToolBarImages` (19 pictures, shared by the toolbar,
// the main menu and the chart toolbars) and the splash and About pictures.
#pragma once

#include <QIcon>
#include <QPixmap>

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
