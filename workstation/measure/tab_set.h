// SPDX-License-Identifier: GPL-3.0-or-later
// A tab control whose tabs may have none selected, as the calibration page
// needs after start-up (a QTabBar always has a current tab once it has
// tabs). One page lies under all tabs, framed as a tab page; the tabs are
// checkable buttons drawn by the style as tabs. A tab takes the focus when
// clicked, as a tab control does, so that the fields on the page are entered
// anew after a choice (entering them reads the factor of the new tab).
// Screen readers see page tabs in a page tab list; a tab's press action
// chooses it through Pick, as a click and the Space key do.
#pragma once

#include <QAbstractButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QWidget>

class QButtonGroup;

class TTabButton : public QAbstractButton {
  Q_OBJECT

 public:
  TTabButton(const QString& text, QStyleOptionTab::TabPosition position, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStyleOptionTab Option() const;

  QStyleOptionTab::TabPosition position_;
};

class TTabSet : public QWidget {
  Q_OBJECT

 public:
  explicit TTabSet(const QStringList& captions, QWidget* parent = nullptr);

  // The one page under the tabs; its owner gives it a layout.
  QWidget* Page() const { return page_; }
  // The button of tab `index`.
  QAbstractButton* Tab(int index) const;

  // -1 when no tab is selected.
  int TabIndex() const { return index_; }
  // The program's own choice: Changed fires, Picked does not.
  void SetTabIndex(int index);
  // The user's choice, as a click on a tab makes it; a click on the selected
  // tab changes nothing.
  void Pick(int index);

 signals:
  void Changed(int index);
  // The user chose another tab; `previous` was selected before (-1: none).
  void Picked(int index, int previous);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QButtonGroup* group_ = nullptr;
  QWidget* tabs_ = nullptr;
  QWidget* page_ = nullptr;
  int index_ = -1;
};
