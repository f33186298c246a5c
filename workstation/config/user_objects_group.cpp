// SPDX-License-Identifier: GPL-3.0-or-later
#include "user_objects_group.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "instrument/object_names.h"
#include "platform/ini_file.h"
#include "exchange/station.h"

namespace {

// The same section name the settings group uses, so both groups' keys live side by side in
// "Configuration".
const QString kSection = QStringLiteral("Configuration");

}  // namespace

TUserObjectsGroup::TUserObjectsGroup(TStation& station, QWidget* parent)
    : QGroupBox(QStringLiteral("Пользовательские объекты"), parent), station_(station) {
  setObjectName("UserObjectsGroup");

  // One row per object: column 0 holds the number and column 1 the name, and row r holds object r
  // + 1.
  userObjectsNames_ = new QTableWidget(kUserObjects, 2, this);
  userObjectsNames_->setObjectName("UserObjectsNames");
  userObjectsNames_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Название")});
  userObjectsNames_->setToolTip(QStringLiteral("Названия пользовательских объектов"));
  // A table gives screen readers its description, not its hint.
  userObjectsNames_->setAccessibleDescription(userObjectsNames_->toolTip());
  userObjectsNames_->setAccessibleName(QStringLiteral("Названия пользовательских объектов"));
  userObjectsNames_->verticalHeader()->setVisible(false);
  // Row height is the font's line height plus 6 pixels.
  userObjectsNames_->verticalHeader()->setDefaultSectionSize(userObjectsNames_->fontMetrics().height() + 6);
  userObjectsNames_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  userObjectsNames_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  userObjectsNames_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With AnyKeyPressed, typing on a selected name starts editing it.
  userObjectsNames_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
  // Four rows at least; the rest scroll when the window is small.
  userObjectsNames_->setMinimumHeight(userObjectsNames_->horizontalHeader()->sizeHint().height() +
                                      4 * userObjectsNames_->verticalHeader()->defaultSectionSize() + 4);
  for (int row = 0; row < kUserObjects; ++row) {
    auto* key = new QTableWidgetItem(QString::number(row + 1));
    // No ItemIsEditable flag, so the number column can be selected but not edited.
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setTextAlignment(Qt::AlignCenter);
    userObjectsNames_->setItem(row, 0, key);
    userObjectsNames_->setItem(row, 1, new QTableWidgetItem(DefaultObjectName(row + 1)));
  }

  readUserObjects_ = new QPushButton(QStringLiteral("   Считать"), this);
  readUserObjects_->setObjectName("ReadUserObjects");
  readUserObjects_->setToolTip(QStringLiteral("Считать названия объектов из прибора"));
  // Captions the page's other groups share; the names say what each acts on.
  readUserObjects_->setAccessibleName(QStringLiteral("Считать пользовательские объекты"));
  writeUserObjects_ = new QPushButton(QStringLiteral("   Записать"), this);
  writeUserObjects_->setObjectName("WriteUserObjects");
  writeUserObjects_->setToolTip(QStringLiteral("Записать названия объектов в прибор"));
  writeUserObjects_->setAccessibleName(QStringLiteral("Записать пользовательские объекты"));
  setDefaultUserObjects_ = new QPushButton(QStringLiteral("По умолчанию"), this);
  setDefaultUserObjects_->setObjectName("SetDefaultUserObjects");
  setDefaultUserObjects_->setToolTip(QStringLiteral("Установить названия по умолчанию"));
  setDefaultUserObjects_->setAccessibleName(QStringLiteral("Пользовательские объекты по умолчанию"));

  // The buttons in a column beside the list, as below the channel pages.
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  buttons->addWidget(readUserObjects_);
  buttons->addWidget(writeUserObjects_);
  buttons->addWidget(setDefaultUserObjects_);
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->addWidget(userObjectsNames_, 1);
  layout->addLayout(buttons);

  // Only the name column reports a change. The table is filled before this connection exists, so
  // construction reports nothing; later SetObjectName calls from reading or from a file do report.
  connect(userObjectsNames_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 1) station_.ProjectChange();
  });
  connect(readUserObjects_, &QPushButton::clicked, this, [this] { ReadUserObjectsClick(); });
  connect(writeUserObjects_, &QPushButton::clicked, this, [this] { WriteUserObjectsClick(); });
  connect(setDefaultUserObjects_, &QPushButton::clicked, this, [this] { SetDefaultUserObjectsClick(); });
}

QString TUserObjectsGroup::ObjectName(int n) const {
  // n is 1-based; a missing item or an out-of-range row gives an empty name.
  const QTableWidgetItem* item = userObjectsNames_->item(n - 1, 1);
  return item ? item->text() : QString();
}

void TUserObjectsGroup::SetObjectName(int n, const QString& name) {
  // Out-of-range numbers are ignored. A name cell that is missing is created rather than skipped.
  if (n < 1 || n > kUserObjects) return;
  if (QTableWidgetItem* item = userObjectsNames_->item(n - 1, 1))
    item->setText(name);
  else
    userObjectsNames_->setItem(n - 1, 1, new QTableWidgetItem(name));
}

// The current cell is set on the name column of object n, with n 1-based.
void TUserObjectsGroup::SelectObject(int n) { userObjectsNames_->setCurrentCell(n - 1, 1); }

void TUserObjectsGroup::SetDefaultUserObjectsClick() {
  for (int n = 1; n <= kUserObjects; ++n) SetObjectName(n, DefaultObjectName(n));
}

void TUserObjectsGroup::ReadSettings(const TIniFile& ini) {
  // The fallback names count from 0: object 1 falls back to "ОБПЛ_0".
  for (int n = 1; n <= kUserObjects; ++n)
    SetObjectName(n, ini.ReadString(kSection, QStringLiteral("UserObject%1").arg(n),
                                    QStringLiteral("ОБПЛ_%1").arg(n - 1)));
}

void TUserObjectsGroup::WriteSettings(TIniFile& ini) const {
  // The results of the writes are not checked; WriteProjectKeys below is the variant that stops at
  // the first failure.
  for (int n = 1; n <= kUserObjects; ++n)
    ini.WriteString(kSection, QStringLiteral("UserObject%1").arg(n), ObjectName(n));
}

bool TUserObjectsGroup::WriteProjectKeys(TIniFile& ini) const {
  bool written = true;
  for (int n = 1; n <= kUserObjects && written; ++n)
    written = ini.WriteString(kSection, QStringLiteral("UserObject%1").arg(n), ObjectName(n));
  return written;
}

TExchangeControlList TUserObjectsGroup::ExchangeControls() const {
  // Read, write, default, each with an empty second member, as in the settings group.
  return {{readUserObjects_, {}}, {writeUserObjects_, {}}, {setDefaultUserObjects_, {}}};
}
