#include "settings_group.h"

#include "instrument/parameters.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/ini_file.h"
#include "platform/spin_edit.h"
#include "exchange/station.h"

namespace {

const QString kSection = QStringLiteral("Configuration");

// An item index from a file; one beyond the items selects nothing.
void SelectIndex(QComboBox* list, int index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QComboBox* OffOnList(QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->addItems({QStringLiteral("выкл."), QStringLiteral("вкл.")});
  return list;
}

}  // namespace

TSettingsGroup::TSettingsGroup(TStation& station, QWidget* parent)
    : QGroupBox(QStringLiteral("Настройки прибора"), parent), station_(station) {
  setObjectName("SettingsGroup");

  DeviceNumber = new TSpinEdit(TSpinMode::Integer, this);
  DeviceNumber->setObjectName("DeviceNumber");
  DeviceNumber->SetRange(Param::kDeviceNumberLeast, Param::kDeviceNumberMost);
  DeviceNumber->SetValue(1);
  DeviceNumber->SetLabel(QStringLiteral("Номер прибора:"));
  DeviceNumber->setAccessibleName(QStringLiteral("Номер прибора"));

  ArchivationPeriod = new TSpinEdit(TSpinMode::Integer, this);
  ArchivationPeriod->setObjectName("ArchivationPeriod");
  ArchivationPeriod->SetRange(0, 255);
  ArchivationPeriod->SetValue(1);
  ArchivationPeriod->SetLabel(QStringLiteral("Период архивации, с:"));
  ArchivationPeriod->setAccessibleName(QStringLiteral("Период архивации, с"));

  Contrast = new QSlider(Qt::Horizontal, this);
  Contrast->setObjectName("Contrast");
  Contrast->setRange(4, 6);
  Contrast->setPageStep(1);
  Contrast->setTickPosition(QSlider::TicksBelow);
  Contrast->setTickInterval(1);
  Contrast->setValue(5);
  Contrast->setAccessibleName(QStringLiteral("Контраст"));
  Contrast->setAccessibleDescription(QStringLiteral("от светлее к темнее"));
  auto* contrastLabel = new QLabel(QStringLiteral("Контраст:"), this);
  contrastLabel->setObjectName("ContrastLabel");
  contrastLabel->setBuddy(Contrast);
  auto* lighter = new QLabel(QStringLiteral("светлее"), this);
  lighter->setObjectName("ContrastLighter");
  auto* darker = new QLabel(QStringLiteral("темнее"), this);
  darker->setObjectName("ContrastDarker");
  // The end captions in a smaller type leave the track bar more room.
  for (QLabel* end : {lighter, darker}) {
    QFont small = end->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    end->setFont(small);
  }
  auto* contrastRow = new QHBoxLayout;
  contrastRow->setContentsMargins(0, 0, 0, 0);
  contrastRow->setSpacing(2);
  contrastRow->addWidget(lighter);
  contrastRow->addWidget(Contrast, 1);
  contrastRow->addWidget(darker);

  AutoOff = OffOnList(this);
  AutoOff->setObjectName("AutoOff");
  AutoOff->setCurrentIndex(0);
  AutoOff->setAccessibleName(QStringLiteral("Автовыключение"));
  auto* autoOffLabel = new QLabel(QStringLiteral("Автовыключение:"), this);
  autoOffLabel->setObjectName("AutoOffLabel");
  autoOffLabel->setBuddy(AutoOff);

  IndicationMode = new QComboBox(this);
  IndicationMode->setObjectName("IndicationMode");
  IndicationMode->addItems({QStringLiteral("канал 1 и канал 2"), QStringLiteral("только канал 1"),
                            QStringLiteral("только канал 2"), QStringLiteral("канал 1 - канал 2"),
                            QStringLiteral("канал 2 - канал 1")});
  IndicationMode->setCurrentIndex(0);
  IndicationMode->setAccessibleName(QStringLiteral("Режим индикации"));
  auto* indicationLabel = new QLabel(QStringLiteral("Режим индикации:"), this);
  indicationLabel->setObjectName("IndicationModeLabel");
  indicationLabel->setBuddy(IndicationMode);

  Buzzer = OffOnList(this);
  Buzzer->setObjectName("Buzzer");
  Buzzer->setCurrentIndex(1);
  Buzzer->setAccessibleName(QStringLiteral("Зуммер"));
  BuzzerLabel = new QLabel(QStringLiteral("Зуммер:"), this);
  BuzzerLabel->setObjectName("BuzzerLabel");
  BuzzerLabel->setBuddy(Buzzer);

  ReadConf = new QPushButton(QStringLiteral("   Считать"), this);
  ReadConf->setObjectName("ReadConf");
  ReadConf->setToolTip(QStringLiteral("Считать настройки из прибора"));
  // Captions the page's other groups share; the names say what each acts on.
  ReadConf->setAccessibleName(QStringLiteral("Считать настройки прибора"));
  WriteConf = new QPushButton(QStringLiteral("   Записать"), this);
  WriteConf->setObjectName("WriteConf");
  WriteConf->setToolTip(QStringLiteral("Записать настройки в прибор"));
  WriteConf->setAccessibleName(QStringLiteral("Записать настройки прибора"));
  SetDefaultConfiguration = new QPushButton(QStringLiteral("По умолчанию"), this);
  SetDefaultConfiguration->setObjectName("SetDefaultConfiguration");
  SetDefaultConfiguration->setToolTip(QStringLiteral("Установить настройки по умолчанию"));
  SetDefaultConfiguration->setAccessibleName(QStringLiteral("Настройки прибора по умолчанию"));

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setVerticalSpacing(4);
  form->addRow(DeviceNumber->Label(), DeviceNumber);
  form->addRow(ArchivationPeriod->Label(), ArchivationPeriod);
  form->addRow(contrastLabel, contrastRow);
  form->addRow(autoOffLabel, AutoOff);
  form->addRow(indicationLabel, IndicationMode);
  form->addRow(BuzzerLabel, Buzzer);
  form->setRowVisible(Buzzer, false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ReadConf);
  buttons->addWidget(WriteConf);
  buttons->addWidget(SetDefaultConfiguration);

  // Compact: the three groups share the page's left column at 800 x 600.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setSpacing(6);
  layout->addLayout(form);
  layout->addLayout(buttons);

  const auto changed = [this] { station_.ProjectChange(); };
  connect(DeviceNumber, &TSpinEdit::Changed, this, changed);
  connect(ArchivationPeriod, &TSpinEdit::Changed, this, changed);
  connect(Contrast, &QSlider::valueChanged, this, changed);
  connect(AutoOff, &QComboBox::currentIndexChanged, this, changed);
  connect(IndicationMode, &QComboBox::currentIndexChanged, this, changed);
  connect(Buzzer, &QComboBox::currentIndexChanged, this, changed);

  for (QWidget* button : {static_cast<QWidget*>(ReadConf), static_cast<QWidget*>(WriteConf),
                          static_cast<QWidget*>(SetDefaultConfiguration)})
    station_.AddExchangeControl(button);

  connect(ReadConf, &QPushButton::clicked, this, [this] { ReadConfClick(); });
  connect(WriteConf, &QPushButton::clicked, this, [this] { WriteConfClick(); });
  connect(SetDefaultConfiguration, &QPushButton::clicked, this, [this] { SetDefaultConfigurationClick(); });
}

void TSettingsGroup::SetDefaultConfigurationClick() {
  DeviceNumber->SetValue(1);
  ArchivationPeriod->SetValue(0);
  Buzzer->setCurrentIndex(1);
  Buzzer->setAccessibleName(QStringLiteral("Зуммер"));
  Contrast->setValue(5);
  Contrast->setAccessibleName(QStringLiteral("Контраст"));
  Contrast->setAccessibleDescription(QStringLiteral("от светлее к темнее"));
  AutoOff->setCurrentIndex(1);
  IndicationMode->setCurrentIndex(0);
  IndicationMode->setAccessibleName(QStringLiteral("Режим индикации"));
}

void TSettingsGroup::ReadSettings(const TIniFile& ini) {
  ArchivationPeriod->SetValue(ini.ReadInteger(kSection, "ArchivationPeriod", 0));
  SelectIndex(Buzzer, ini.ReadInteger(kSection, "Buzzer", 1));
  DeviceNumber->SetValue(ini.ReadInteger(kSection, "DeviceNumber", 0));
  SelectIndex(AutoOff, ini.ReadInteger(kSection, "AutoOff", 0));
  // The track bar keeps a stored position outside 4..6 at its nearer end.
  Contrast->setValue(ini.ReadInteger(kSection, "Contrast", 8));
  SelectIndex(IndicationMode, ini.ReadInteger(kSection, "Indication", 0));
}

void TSettingsGroup::WriteSettings(TIniFile& ini) const {
  ini.WriteInteger(kSection, "ArchivationPeriod", ArchivationPeriod->Value());
  ini.WriteInteger(kSection, "Buzzer", Buzzer->currentIndex());
  ini.WriteInteger(kSection, "DeviceNumber", DeviceNumber->Value());
  ini.WriteInteger(kSection, "AutoOff", AutoOff->currentIndex());
  ini.WriteInteger(kSection, "Contrast", Contrast->value());
  ini.WriteInteger(kSection, "Indication", IndicationMode->currentIndex());
}
