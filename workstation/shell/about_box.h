// SPDX-License-Identifier: GPL-3.0-or-later
// TAboutBox: version, ownership, the licence and the links of the program's makers.
#pragma once

#include <QDialog>

class QLabel;
class QMenu;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // The browse action of a link label: its web or mail address.
  static QString LinkAddress(const QLabel* label);
  void RunLink(const QLabel* label);
  void N1Click();  // "Выполнить"
  void N3Click();  // "Скопировать адрес в буфер обмена"

  QPushButton* CloseWindow = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* OkBtn = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* PressedLink = nullptr;
  QMenu* LinkMenu = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
