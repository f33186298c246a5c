// PLACEHOLDER: the page "   Подстройка   "; filled by its subsystem.
#pragma once

#include <QWidget>

class TMainWindow;

class TAdjustmentPage : public QWidget {
  Q_OBJECT

 public:
  explicit TAdjustmentPage(TMainWindow* window, QWidget* parent = nullptr);
};
