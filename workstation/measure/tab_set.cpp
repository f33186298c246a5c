#include "tab_set.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QVBoxLayout>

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
  tabs_ = new QWidget(this);
  tabs_->setObjectName("Tabs");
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
