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

const QString kSection = QStringLiteral("Configuration");

}  // namespace

TUserObjectsGroup::TUserObjectsGroup(TStation& station, QWidget* parent)
    : QGroupBox(QStringLiteral("Пользовательские объекты"), parent), station_(station) {
  setObjectName("UserObjectsGroup");

  UserObjectsNames = new QTableWidget(kUserObjects, 2, this);
  UserObjectsNames->setObjectName("UserObjectsNames");
  UserObjectsNames->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Название")});
  UserObjectsNames->setToolTip(QStringLiteral("Названия пользовательских объектов"));
  // A table gives screen readers its description, not its hint.
  UserObjectsNames->setAccessibleDescription(UserObjectsNames->toolTip());
  UserObjectsNames->setAccessibleName(QStringLiteral("Названия пользовательских объектов"));
  UserObjectsNames->verticalHeader()->setVisible(false);
  UserObjectsNames->verticalHeader()->setDefaultSectionSize(UserObjectsNames->fontMetrics().height() + 6);
  UserObjectsNames->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  UserObjectsNames->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  UserObjectsNames->setSelectionMode(QAbstractItemView::SingleSelection);
  UserObjectsNames->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
  // Four rows at least; the rest scroll when the window is small.
  UserObjectsNames->setMinimumHeight(UserObjectsNames->horizontalHeader()->sizeHint().height() +
                                     4 * UserObjectsNames->verticalHeader()->defaultSectionSize() + 4);
  for (int row = 0; row < kUserObjects; ++row) {
    auto* key = new QTableWidgetItem(QString::number(row + 1));
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setTextAlignment(Qt::AlignCenter);
    UserObjectsNames->setItem(row, 0, key);
    UserObjectsNames->setItem(row, 1, new QTableWidgetItem(DefaultObjectName(row + 1)));
  }

  ReadUserObjects = new QPushButton(QStringLiteral("   Считать"), this);
  ReadUserObjects->setObjectName("ReadUserObjects");
  ReadUserObjects->setToolTip(QStringLiteral("Считать названия объектов из прибора"));
  // Captions the page's other groups share; the names say what each acts on.
  ReadUserObjects->setAccessibleName(QStringLiteral("Считать пользовательские объекты"));
  WriteUserObjects = new QPushButton(QStringLiteral("   Записать"), this);
  WriteUserObjects->setObjectName("WriteUserObjects");
  WriteUserObjects->setToolTip(QStringLiteral("Записать названия объектов в прибор"));
  WriteUserObjects->setAccessibleName(QStringLiteral("Записать пользовательские объекты"));
  SetDefaultUserObjects = new QPushButton(QStringLiteral("По умолчанию"), this);
  SetDefaultUserObjects->setObjectName("SetDefaultUserObjects");
  SetDefaultUserObjects->setToolTip(QStringLiteral("Установить названия по умолчанию"));
  SetDefaultUserObjects->setAccessibleName(QStringLiteral("Пользовательские объекты по умолчанию"));

  // The buttons in a column beside the list, as below the channel pages.
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  buttons->addWidget(ReadUserObjects);
  buttons->addWidget(WriteUserObjects);
  buttons->addWidget(SetDefaultUserObjects);
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->addWidget(UserObjectsNames, 1);
  layout->addLayout(buttons);

  connect(UserObjectsNames, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 1) station_.ProjectChange();
  });
  for (QWidget* button : {static_cast<QWidget*>(ReadUserObjects), static_cast<QWidget*>(WriteUserObjects),
                          static_cast<QWidget*>(SetDefaultUserObjects)})
    station_.AddExchangeControl(button);

  connect(ReadUserObjects, &QPushButton::clicked, this, [this] { ReadUserObjectsClick(); });
  connect(WriteUserObjects, &QPushButton::clicked, this, [this] { WriteUserObjectsClick(); });
  connect(SetDefaultUserObjects, &QPushButton::clicked, this, [this] { SetDefaultUserObjectsClick(); });
}

QString TUserObjectsGroup::ObjectName(int n) const {
  const QTableWidgetItem* item = UserObjectsNames->item(n - 1, 1);
  return item ? item->text() : QString();
}

void TUserObjectsGroup::SetObjectName(int n, const QString& name) {
  if (n < 1 || n > kUserObjects) return;
  if (QTableWidgetItem* item = UserObjectsNames->item(n - 1, 1))
    item->setText(name);
  else
    UserObjectsNames->setItem(n - 1, 1, new QTableWidgetItem(name));
}

void TUserObjectsGroup::SetDefaultUserObjectsClick() {
  for (int n = 1; n <= kUserObjects; ++n) SetObjectName(n, DefaultObjectName(n));
}

void TUserObjectsGroup::ReadSettings(const TIniFile& ini) {
  for (int n = 1; n <= kUserObjects; ++n)
    SetObjectName(n, ini.ReadString(kSection, QStringLiteral("UserObject%1").arg(n),
                                    QStringLiteral("ОБПЛ_%1").arg(n - 1)));
}

void TUserObjectsGroup::WriteSettings(TIniFile& ini) const {
  for (int n = 1; n <= kUserObjects; ++n)
    ini.WriteString(kSection, QStringLiteral("UserObject%1").arg(n), ObjectName(n));
}
