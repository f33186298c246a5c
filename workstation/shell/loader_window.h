// SPDX-License-Identifier: GPL-3.0-or-later
// TLoaderWindow: the splash window that reports the start-up steps.
#pragma once

#include <QWidget>

class QLabel;

class TLoaderWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TLoaderWindow(QWidget* parent = nullptr);
  // Shows a step text at once (the label is repainted immediately).
  void ShowStep(const QString& text);
  // Closes the window for good: its native window goes too, so that nothing
  // of it stays in the desktop's accessibility tree.
  void Finish();

  QLabel* Logo = nullptr;
  QLabel* CurrentAction = nullptr;
  QLabel* Version = nullptr;
};
