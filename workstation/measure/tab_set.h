// A set of tabs that may have no tab selected, as the calibration pages need
// after start-up (a QTabBar always has a current tab once it has tabs).
#pragma once

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

class TTabSet : public QWidget {
  Q_OBJECT

 public:
  explicit TTabSet(const QStringList& captions, QWidget* parent = nullptr) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(false);
    for (int i = 0; i < captions.size(); ++i) {
      auto* tab = new QToolButton(this);
      tab->setText(captions[i]);
      tab->setCheckable(true);
      tab->setAutoRaise(false);
      tab->setObjectName(QStringLiteral("Tab%1").arg(i));
      group_->addButton(tab, i);
      layout->addWidget(tab);
    }
    layout->addStretch(1);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { SetTabIndex(id); });
  }

  // -1 when no tab is selected.
  int TabIndex() const { return index_; }
  void SetTabIndex(int index) {
    for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == index);
    const bool changed = index != index_;
    index_ = index;
    if (changed) emit Changed(index_);
  }

 signals:
  void Changed(int index);

 private:
  QButtonGroup* group_ = nullptr;
  int index_ = -1;
};
