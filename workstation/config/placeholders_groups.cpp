// PLACEHOLDER bodies until the groups are built.
#include <QPushButton>
#include <QVBoxLayout>

#include "date_time_group.h"
#include "settings_group.h"
#include "user_objects_group.h"

namespace {
// Fills the box with a vertical column of three buttons, in the order read, write, third. Each
// name becomes both the button's caption and its object name. No clicks are connected here.
void Buttons(QGroupBox* box, const char* read, const char* write, const char* third) {
  auto* layout = new QVBoxLayout(box);
  for (const char* name : {read, write, third}) {
    auto* b = new QPushButton(QString::fromLatin1(name), box);
    b->setObjectName(name);
    layout->addWidget(b);
  }
}
}  // namespace

// Each group gets only its three buttons. The ReadSettings and WriteSettings beside each
// constructor leave both the file and the controls untouched.
TSettingsGroup::TSettingsGroup(TMainWindow*, QWidget* parent) : QGroupBox(QStringLiteral("Настройки прибора"), parent) {
  Buttons(this, "ReadConf", "WriteConf", "SetDefaultConfiguration");
}
void TSettingsGroup::ReadSettings(const TIniFile&) {}
void TSettingsGroup::WriteSettings(TIniFile&) const {}
TDateTimeGroup::TDateTimeGroup(TMainWindow*, QWidget* parent) : QGroupBox(QStringLiteral("Дата и время"), parent) {
  Buttons(this, "ReadDT", "WriteDT", "WriteSystemDT");
}
void TDateTimeGroup::ReadSettings(const TIniFile&) {}
void TDateTimeGroup::WriteSettings(TIniFile&) const {}
TUserObjectsGroup::TUserObjectsGroup(TMainWindow*, QWidget* parent)
    : QGroupBox(QStringLiteral("Пользовательские объекты"), parent) {
  Buttons(this, "ReadUserObjects", "WriteUserObjects", "SetDefaultUserObjects");
}
void TUserObjectsGroup::ReadSettings(const TIniFile&) {}
void TUserObjectsGroup::WriteSettings(TIniFile&) const {}
