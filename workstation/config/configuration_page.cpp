#include "configuration_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "channel_editor.h"
#include "date_time_group.h"
#include "platform/ini_file.h"
#include "settings_group.h"
#include "exchange/station.h"
#include "user_objects_group.h"

TConfigurationPage::TConfigurationPage(TStation& station, QWidget* parent)
    : QWidget(parent), station_(station) {
  setObjectName("Configuration");
  Settings = new TSettingsGroup(station, this);
  DateTime = new TDateTimeGroup(station, this);
  UserObjects = new TUserObjectsGroup(station, this);

  Channal = new QTabWidget(this);
  Channal->setObjectName("Channal");
  Channel1 = new TChannelEditor(&station, 1);
  Channel1->setObjectName("TabSheet1");
  Channel2 = new TChannelEditor(&station, 2);
  Channel2->setObjectName("TabSheet2");
  Channal->addTab(Channel1, QStringLiteral("   Канал 1   "));
  Channal->addTab(Channel2, QStringLiteral("   Канал 2   "));

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* panel = new QHBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  ReadChannalConf = new QPushButton(QStringLiteral("   Считать"), Panel1);
  ReadChannalConf->setObjectName("ReadChannalConf");
  WriteChannalConf = new QPushButton(QStringLiteral("   Записать"), Panel1);
  WriteChannalConf->setObjectName("WriteChannalConf");
  SetDefaultChannalConfiguration = new QPushButton(QStringLiteral("По умолчанию"), Panel1);
  SetDefaultChannalConfiguration->setObjectName("SetDefaultChannalConfiguration");
  PresetsArea = new QWidget(Panel1);
  PresetsArea->setObjectName("PresetsArea");
  // One row of buttons leaves the channel pages as much height as possible.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ReadChannalConf);
  buttons->addWidget(WriteChannalConf);
  buttons->addWidget(SetDefaultChannalConfiguration);
  panel->addLayout(buttons);
  panel->addWidget(PresetsArea, 1);

  // Left: the instrument as a whole; right: its channels.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->addWidget(Settings);
  left->addWidget(DateTime);
  left->addWidget(UserObjects, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(Channal, 1);
  right->addWidget(Panel1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);

  for (QWidget* button : {static_cast<QWidget*>(ReadChannalConf), static_cast<QWidget*>(WriteChannalConf),
                          static_cast<QWidget*>(SetDefaultChannalConfiguration)})
    station.AddExchangeControl(button);

  connect(ReadChannalConf, &QPushButton::clicked, this, [this] { ReadChannalConfClick(); });
  connect(WriteChannalConf, &QPushButton::clicked, this, [this] { WriteChannalConfClick(); });
  connect(SetDefaultChannalConfiguration, &QPushButton::clicked, this,
          [this] { SetDefaultChannalConfigurationClick(); });
}

int TConfigurationPage::ActiveChannel() const { return Channal->currentIndex() == 1 ? 2 : 1; }

void TConfigurationPage::ReadSettings(const TIniFile& ini) {
  DateTime->ReadSettings(ini);
  Settings->ReadSettings(ini);
  Channal->setCurrentIndex(ini.ReadInteger("Configuration", "Channel", 0) == 1 ? 1 : 0);
  Channel1->ReadSettings(ini);
  Channel2->ReadSettings(ini);
  UserObjects->ReadSettings(ini);
}

void TConfigurationPage::WriteSettings(TIniFile& ini) const {
  DateTime->WriteSettings(ini);
  Settings->WriteSettings(ini);
  ini.WriteInteger("Configuration", "Channel", Channal->currentIndex());
  Channel1->WriteSettings(ini);
  Channel2->WriteSettings(ini);
  UserObjects->WriteSettings(ini);
}
