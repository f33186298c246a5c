// SPDX-License-Identifier: GPL-3.0-or-later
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

// The one section that every key of this group goes to, in the settings file and in projects
// alike.
const QString kSection = QStringLiteral("Configuration");

// An item index from a file; one beyond the items selects nothing.
void SelectIndex(QComboBox* list, int index) {
  // A negative or too-large index becomes -1, which leaves the list with no selection;
  // ProblemField then reports that list. Example: AutoOff=2 against the two items gives -1.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// A number field that holds a whole number within its range.
bool InRange(const TSpinEdit* field) {
  // HasNumber is checked as well as the range, so an emptied field fails even when Value() happens
  // to lie within the bounds. Example: an archiving period of 256 fails against the maximum 255.
  const int v = field->Value();
  return field->HasNumber() && v >= field->Minimum() && v <= field->Maximum();
}

// Item 0 is "off" and item 1 is "on"; that index is what gets stored and written, so ShowAutoOff
// maps the instrument's 0 and 1 straight onto it.
QComboBox* OffOnList(QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->addItems({QStringLiteral("выкл."), QStringLiteral("вкл.")});
  return list;
}

}  // namespace

TSettingsGroup::TSettingsGroup(TStation& station, QWidget* parent)
    : QGroupBox(QStringLiteral("Настройки прибора"), parent), station_(station) {
  setObjectName("SettingsGroup");

  deviceNumber_ = new TSpinEdit(TSpinMode::Integer, this);
  deviceNumber_->setObjectName("DeviceNumber");
  // The device number starts at 1, inside the range set from the parameter constants.
  deviceNumber_->SetRange(Param::kDeviceNumberLeast, Param::kDeviceNumberMost);
  deviceNumber_->SetValue(1);
  deviceNumber_->SetLabel(QStringLiteral("Номер прибора:"));
  deviceNumber_->setAccessibleName(QStringLiteral("Номер прибора"));

  archivationPeriod_ = new TSpinEdit(TSpinMode::Integer, this);
  archivationPeriod_->setObjectName("ArchivationPeriod");
  // The archiving period fits one byte, 0..255 seconds, and starts at 1.
  archivationPeriod_->SetRange(0, 255);
  archivationPeriod_->SetValue(1);
  archivationPeriod_->SetLabel(QStringLiteral("Период архивации, с:"));
  archivationPeriod_->setAccessibleName(QStringLiteral("Период архивации, с"));

  contrast_ = new QSlider(Qt::Horizontal, this);
  contrast_->setObjectName("Contrast");
  // Three positions, 4..6. The page step of 1 makes Page Up/Down move one position, with a tick at
  // each, and the slider starts in the middle at 5.
  contrast_->setRange(4, 6);
  contrast_->setPageStep(1);
  contrast_->setTickPosition(QSlider::TicksBelow);
  contrast_->setTickInterval(1);
  contrast_->setValue(5);
  contrast_->setAccessibleName(QStringLiteral("Контраст"));
  contrast_->setAccessibleDescription(QStringLiteral("от светлее к темнее"));
  auto* contrastLabel = new QLabel(QStringLiteral("Контраст:"), this);
  contrastLabel->setObjectName("ContrastLabel");
  // The buddy ties the caption to the slider, so the caption names the slider in the form.
  contrastLabel->setBuddy(contrast_);
  auto* lighter = new QLabel(QStringLiteral("светлее"), this);
  lighter->setObjectName("ContrastLighter");
  auto* darker = new QLabel(QStringLiteral("темнее"), this);
  darker->setObjectName("ContrastDarker");
  // The end captions in a smaller type leave the track bar more room.
  for (QLabel* end : {lighter, darker}) {
    QFont small = end->font();
    // 85 % of the inherited point size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    end->setFont(small);
  }
  auto* contrastRow = new QHBoxLayout;
  contrastRow->setContentsMargins(0, 0, 0, 0);
  contrastRow->setSpacing(2);
  contrastRow->addWidget(lighter);
  // Only the slider gets a stretch factor, so the two end captions keep their natural width and
  // the slider takes the rest of the row.
  contrastRow->addWidget(contrast_, 1);
  contrastRow->addWidget(darker);

  autoOff_ = OffOnList(this);
  autoOff_->setObjectName("AutoOff");
  // Auto power-off starts as "off" (index 0).
  autoOff_->setCurrentIndex(0);
  autoOff_->setAccessibleName(QStringLiteral("Автовыключение"));
  auto* autoOffLabel = new QLabel(QStringLiteral("Автовыключение:"), this);
  autoOffLabel->setObjectName("AutoOffLabel");
  autoOffLabel->setBuddy(autoOff_);

  indicationMode_ = new QComboBox(this);
  indicationMode_->setObjectName("IndicationMode");
  // The items are in code order: item i stands for the instrument's code 20 + i (IndicationCode /
  // IndicationIndex). Reordering them would change the codes exchanged.
  indicationMode_->addItems({QStringLiteral("канал 1 и канал 2"), QStringLiteral("только канал 1"),
                            QStringLiteral("только канал 2"), QStringLiteral("канал 1 - канал 2"),
                            QStringLiteral("канал 2 - канал 1")});
  indicationMode_->setCurrentIndex(0);
  indicationMode_->setAccessibleName(QStringLiteral("Режим индикации"));
  auto* indicationLabel = new QLabel(QStringLiteral("Режим индикации:"), this);
  indicationLabel->setObjectName("IndicationModeLabel");
  indicationLabel->setBuddy(indicationMode_);

  buzzer_ = OffOnList(this);
  buzzer_->setObjectName("Buzzer");
  // The buzzer starts as "on" (index 1).
  buzzer_->setCurrentIndex(1);
  buzzer_->setAccessibleName(QStringLiteral("Зуммер"));
  buzzerLabel_ = new QLabel(QStringLiteral("Зуммер:"), this);
  buzzerLabel_->setObjectName("BuzzerLabel");
  buzzerLabel_->setBuddy(buzzer_);

  readConf_ = new QPushButton(QStringLiteral("   Считать"), this);
  readConf_->setObjectName("ReadConf");
  readConf_->setToolTip(QStringLiteral("Считать настройки из прибора"));
  // Captions the page's other groups share; the names say what each acts on.
  readConf_->setAccessibleName(QStringLiteral("Считать настройки прибора"));
  writeConf_ = new QPushButton(QStringLiteral("   Записать"), this);
  writeConf_->setObjectName("WriteConf");
  writeConf_->setToolTip(QStringLiteral("Записать настройки в прибор"));
  writeConf_->setAccessibleName(QStringLiteral("Записать настройки прибора"));
  setDefaultConfiguration_ = new QPushButton(QStringLiteral("По умолчанию"), this);
  setDefaultConfiguration_->setObjectName("SetDefaultConfiguration");
  setDefaultConfiguration_->setToolTip(QStringLiteral("Установить настройки по умолчанию"));
  setDefaultConfiguration_->setAccessibleName(QStringLiteral("Настройки прибора по умолчанию"));

  auto* form = new QFormLayout;
  // Fields widen with the group, so the lists and the contrast row fill the form's width.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setVerticalSpacing(4);
  form->addRow(deviceNumber_->Label(), deviceNumber_);
  form->addRow(archivationPeriod_->Label(), archivationPeriod_);
  form->addRow(contrastLabel, contrastRow);
  form->addRow(autoOffLabel, autoOff_);
  form->addRow(indicationLabel, indicationMode_);
  form->addRow(buzzerLabel_, buzzer_);
  // Hides both the buzzer's label and its list. The buzzer is still read from and written to
  // files.
  form->setRowVisible(buzzer_, false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(readConf_);
  buttons->addWidget(writeConf_);
  buttons->addWidget(setDefaultConfiguration_);

  // Compact: the three groups share the page's left column at 800 x 600.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setSpacing(6);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // One handler serves every control. QSlider and QComboBox also signal changes made in code, so
  // loading from a file or showing a value read from the instrument reports a change to the
  // station whenever the value actually moves.
  const auto changed = [this] { station_.ProjectChange(); };
  connect(deviceNumber_, &TSpinEdit::Changed, this, changed);
  connect(archivationPeriod_, &TSpinEdit::Changed, this, changed);
  connect(contrast_, &QSlider::valueChanged, this, changed);
  connect(autoOff_, &QComboBox::currentIndexChanged, this, changed);
  connect(indicationMode_, &QComboBox::currentIndexChanged, this, changed);
  connect(buzzer_, &QComboBox::currentIndexChanged, this, changed);

  // The click handlers are members, so they are also callable without the buttons.
  connect(readConf_, &QPushButton::clicked, this, [this] { ReadConfClick(); });
  connect(writeConf_, &QPushButton::clicked, this, [this] { WriteConfClick(); });
  connect(setDefaultConfiguration_, &QPushButton::clicked, this, [this] { SetDefaultConfigurationClick(); });
}

// These defaults are not the constructor's starting values: here the archiving period is 0 and
// auto power-off is "on" (index 1), against 1 and "off" at construction. The accessible names are
// set again along with the values.
void TSettingsGroup::SetDefaultConfigurationClick() {
  deviceNumber_->SetValue(1);
  archivationPeriod_->SetValue(0);
  buzzer_->setCurrentIndex(1);
  buzzer_->setAccessibleName(QStringLiteral("Зуммер"));
  contrast_->setValue(5);
  contrast_->setAccessibleName(QStringLiteral("Контраст"));
  contrast_->setAccessibleDescription(QStringLiteral("от светлее к темнее"));
  autoOff_->setCurrentIndex(1);
  indicationMode_->setCurrentIndex(0);
  indicationMode_->setAccessibleName(QStringLiteral("Режим индикации"));
}

// A contrast missing from the file defaults to 8, which the slider puts at 6. A list index out of
// range leaves that list without a selection.
void TSettingsGroup::ReadSettings(const TIniFile& ini) {
  archivationPeriod_->SetValue(ini.ReadInteger(kSection, "ArchivationPeriod", 0));
  SelectIndex(buzzer_, ini.ReadInteger(kSection, "Buzzer", 1));
  deviceNumber_->SetValue(ini.ReadInteger(kSection, "DeviceNumber", 0));
  SelectIndex(autoOff_, ini.ReadInteger(kSection, "AutoOff", 0));
  // The track bar keeps a stored position outside 4..6 at its nearer end.
  contrast_->setValue(ini.ReadInteger(kSection, "Contrast", 8));
  // The settings file keeps the indication mode under "Indication"; projects keep it under
  // "IndicationMode".
  SelectIndex(indicationMode_, ini.ReadInteger(kSection, "Indication", 0));
}

// List indices are stored as they stand, so a list without a selection stores -1. SelectIndex
// turns that -1 back into no selection on the next read.
void TSettingsGroup::WriteSettings(TIniFile& ini) const {
  ini.WriteInteger(kSection, "ArchivationPeriod", archivationPeriod_->Value());
  ini.WriteInteger(kSection, "Buzzer", buzzer_->currentIndex());
  ini.WriteInteger(kSection, "DeviceNumber", deviceNumber_->Value());
  ini.WriteInteger(kSection, "AutoOff", autoOff_->currentIndex());
  ini.WriteInteger(kSection, "Contrast", contrast_->value());
  ini.WriteInteger(kSection, "Indication", indicationMode_->currentIndex());
}

// There is no device number here, so opening a project keeps the number already shown. A missing
// contrast defaults to 7 and lands at 6.
void TSettingsGroup::ReadProjectKeys(const TIniFile& ini) {
  archivationPeriod_->SetValue(ini.ReadInteger(kSection, "ArchivationPeriod", 0));
  SelectIndex(buzzer_, ini.ReadInteger(kSection, "Buzzer", 1));
  SelectIndex(autoOff_, ini.ReadInteger(kSection, "AutoOff", 0));
  SelectIndex(indicationMode_, ini.ReadInteger(kSection, "IndicationMode", 0));
  // The track bar keeps a position outside 4..6 at its nearer end.
  contrast_->setValue(ini.ReadInteger(kSection, "Contrast", 7));
}

bool TSettingsGroup::WriteProjectKeys(TIniFile& ini) const {
  // With &&, the first key whose write fails stops the chain; the keys after it are not written.
  return ini.WriteInteger(kSection, "ArchivationPeriod", archivationPeriod_->Value()) &&
         ini.WriteInteger(kSection, "Buzzer", buzzer_->currentIndex()) &&
         ini.WriteInteger(kSection, "AutoOff", autoOff_->currentIndex()) &&
         ini.WriteInteger(kSection, "IndicationMode", indicationMode_->currentIndex()) &&
         ini.WriteInteger(kSection, "Contrast", contrast_->value());
}

int TSettingsGroup::ArchivationPeriod() const { return archivationPeriod_->Value(); }

void TSettingsGroup::ShowDeviceNumber(int number) { deviceNumber_->SetValue(number); }

void TSettingsGroup::ShowArchivationPeriod(int seconds) { archivationPeriod_->SetValue(seconds); }

void TSettingsGroup::ShowContrast(int contrast) { contrast_->setValue(contrast); }

void TSettingsGroup::ShowAutoOff(int autoOff) {
  // Any value but 0 or 1 clears the selection, so a write is refused until a choice is made.
  autoOff_->setCurrentIndex(autoOff == 0 || autoOff == 1 ? autoOff : -1);
}

// Example: code 22 selects item 2, "только канал 2"; code 25 gives -1 and clears the selection.
void TSettingsGroup::ShowIndicationMode(int code) { indicationMode_->setCurrentIndex(IndicationIndex(code)); }

// The checks run in this order, so the first failing control wins. Contrast and buzzer are not
// checked: the slider cannot leave 4..6 and the buzzer is never sent.
QWidget* TSettingsGroup::ProblemField(QString* problem) const {
  if (!InRange(deviceNumber_)) {
    *problem = QStringLiteral("Номер прибора должен быть целым числом от 1 до 65535");
    return deviceNumber_;
  }
  if (!InRange(archivationPeriod_)) {
    *problem = QStringLiteral("Период архивации должен быть целым числом от 0 до 255");
    return archivationPeriod_;
  }
  if (autoOff_->currentIndex() < 0) {
    *problem = QStringLiteral("Не выбрано автовыключение");
    return autoOff_;
  }
  if (indicationMode_->currentIndex() < 0) {
    *problem = QStringLiteral("Не выбран режим индикации");
    return indicationMode_;
  }
  return nullptr;
}

// The values are taken even when one of them is invalid, so the caller has to look at `problem`
// before sending. indicationMode is the item index, to be turned into a code with IndicationCode.
// `problem` stays empty when ProblemField finds nothing.
TSettingsGroup::TValues TSettingsGroup::ValuesToWrite() const {
  TValues values;
  values.deviceNumber = deviceNumber_->Value();
  values.archivationPeriod = archivationPeriod_->Value();
  values.contrast = contrast_->value();
  values.autoOff = autoOff_->currentIndex();
  values.indicationMode = indicationMode_->currentIndex();
  ProblemField(&values.problem);
  return values;
}

void TSettingsGroup::FocusProblemField() {
  QString problem;
  // The checks are rerun rather than remembered, so the focus goes to whatever is wrong now; when
  // nothing is wrong, the focus stays where it is.
  if (QWidget* field = ProblemField(&problem)) field->setFocus();
}

TExchangeControlList TSettingsGroup::ExchangeControls() const {
  // Read, write, default, each with an empty second member.
  return {{readConf_, {}}, {writeConf_, {}}, {setDefaultConfiguration_, {}}};
}
