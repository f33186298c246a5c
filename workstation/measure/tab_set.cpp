// SPDX-License-Identifier: GPL-3.0-or-later
#include "tab_set.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

const QString kTabRowName = QStringLiteral("Tabs");

// To screen readers and test robots the tabs are page tabs in a page tab
// list, as a tab bar's are, not the check boxes their button class would
// make them: a tab has no toggle action, and its press action chooses it
// through Pick, as a click and the keyboard do, so the tab's handler runs.
class TTabAccessible : public QAccessibleWidget {
 public:
  explicit TTabAccessible(TTabButton* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

  QAbstractButton* Tab() const { return static_cast<QAbstractButton*>(widget()); }
  TTabSet* Set() const {
    QWidget* row = Tab()->parentWidget();
    return row ? qobject_cast<TTabSet*>(row->parentWidget()) : nullptr;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && Tab()->accessibleName().isEmpty())
      return Tab()->text().remove(QLatin1Char('&')).trimmed();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = Tab()->isChecked();
    s.checkable = false;
    s.checked = false;
    return s;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return QAccessibleWidget::doAction(name);
    TTabSet* set = Set();
    if (!set || !Tab()->isEnabled()) return;
    for (int i = 0; set->Tab(i); ++i) {
      if (set->Tab(i) != Tab()) continue;
      // As a click: the tab takes the focus, then it is chosen. The choice
      // runs on the next pass of the event loop, as a button's press action
      // does, so that the caller has its answer before a handler's box.
      QAbstractButton* tab = Tab();
      QMetaObject::invokeMethod(
          set,
          [set, tab, i] {
            if (set->Tab(i) != tab || !tab->isEnabled()) return;
            tab->setFocus(Qt::OtherFocusReason);
            set->Pick(i);
          },
          Qt::QueuedConnection);
      return;
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(name);
  }
};

// The row of tabs, named as its tab set.
class TTabRowAccessible : public QAccessibleWidget {
 public:
  explicit TTabRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::PageTabList) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && widget()->parentWidget())
      return widget()->parentWidget()->accessibleName();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* TabSetAccessibility(const QString& className, QObject* object) {
  if (className == QLatin1String("TTabButton")) return new TTabAccessible(static_cast<TTabButton*>(object));
  if (className == QLatin1String("QWidget") && object->objectName() == kTabRowName &&
      qobject_cast<TTabSet*>(object->parent()))
    return new TTabRowAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TTabButton::TTabButton(const QString& text, QStyleOptionTab::TabPosition position, QWidget* parent)
    : QAbstractButton(parent), position_(position) {
  setText(text);
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStyleOptionTab TTabButton::Option() const {
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.text = text();
  option.position = position_;
  // The focus is drawn around the text, as a tab bar does.
  option.state &= ~QStyle::State_HasFocus;
  if (isChecked()) option.state |= QStyle::State_Selected;
  if (isDown()) option.state |= QStyle::State_Sunken;
  return option;
}

QSize TTabButton::sizeHint() const {
  const QStyleOptionTab option = Option();
  const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
  return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text, this);
}

void TTabButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const QStyleOptionTab option = Option();
  painter.drawControl(QStyle::CE_TabBarTab, option);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

TTabSet::TTabSet(const QStringList& captions, QWidget* parent) : QWidget(parent) {
  static const bool accessible = [] {
    QAccessible::installFactory(TabSetAccessibility);
    return true;
  }();
  (void)accessible;
  tabs_ = new QWidget(this);
  tabs_->setObjectName(kTabRowName);
  auto* row = new QHBoxLayout(tabs_);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(0);
  group_ = new QButtonGroup(this);
  group_->setExclusive(false);
  for (int i = 0; i < captions.size(); ++i) {
    const auto position = captions.size() == 1       ? QStyleOptionTab::OnlyOneTab
                          : i == 0                   ? QStyleOptionTab::Beginning
                          : i == captions.size() - 1 ? QStyleOptionTab::End
                                                     : QStyleOptionTab::Middle;
    auto* tab = new TTabButton(captions[i], position, tabs_);
    tab->setObjectName(QStringLiteral("Tab%1").arg(i));
    group_->addButton(tab, i);
    row->addWidget(tab, 0, Qt::AlignBottom);
  }
  row->addStretch(1);
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { Pick(id); });

  page_ = new QWidget(this);
  page_->setObjectName("Page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabs_);
  layout->addWidget(page_, 1);
}

QAbstractButton* TTabSet::Tab(int index) const { return group_->button(index); }

void TTabSet::SetTabIndex(int index) {
  for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == index);
  const bool changed = index != index_;
  index_ = index;
  if (changed) emit Changed(index_);
}

void TTabSet::Pick(int index) {
  const int previous = index_;
  SetTabIndex(index);
  if (index != previous) emit Picked(index, previous);
}

void TTabSet::paintEvent(QPaintEvent*) {
  // The page's frame runs under the tabs' lower edge, which the selected tab
  // covers, as with a tab widget.
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  frame.shape = QTabBar::RoundedNorth;
  frame.tabBarSize = tabs_->size();
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
  frame.rect = rect().adjusted(0, tabs_->height() - overlap, 0, 0);
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}
