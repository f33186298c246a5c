#include "channel_presets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "channel_editor.h"
#include "coefficient_grid.h"
#include "exchange/boxes.h"
#include "exchange/station.h"
#include "instrument/error_texts.h"
#include "instrument/sensors.h"
#include "platform/cp1251.h"
#include "platform/ini_file.h"
#include "platform/spin_edit.h"

namespace {

const QString kListSection = QStringLiteral("ChannalPreferences");
const QString kCurrentKey = QStringLiteral("___Current");
const QString kPresetPrefix = QStringLiteral("Ch_");
const QString kSettingsFile = QStringLiteral("VKS4250ARM.ini");
const QString kRefusedTitle = QStringLiteral("Невозможно выполнить операцию");
const QString kLoadFailed = QStringLiteral("Ошибка при загрузке сохранения");
const QString kDeleteFailed = QStringLiteral("Ошибка при удалении сохранения");
const QString kNameRule = QStringLiteral(
    "В названии нельзя использовать символы «[», «]», «=» и перевод строки; название не может начинаться "
    "с «;» и не может начинаться или заканчиваться пробелом.");

// Names as the settings file compares them.
QString Folded(const QString& name) { return name.trimmed().toCaseFolded(); }

QString Section(const QString& name) { return kPresetPrefix + name; }

bool IsControl(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Other_Control || category == QChar::Separator_Line ||
         category == QChar::Separator_Paragraph;
}

bool InCodePage(const QString& c) { return FromCp1251(ToCp1251(c)) == c; }

}  // namespace

TChannelPresets::TChannelPresets(TStation& station, std::function<TChannelEditor*()> frontEditor, QWidget* parent)
    : QGroupBox(QStringLiteral("Настройки канала"), parent), station_(station), frontEditor_(std::move(frontEditor)) {
  setObjectName("ChannalPreferencesGroup");

  ChannalPreferenses = new QComboBox(this);
  ChannalPreferenses->setObjectName("ChannalPreferenses");
  ChannalPreferenses->setEditable(true);
  // Enter in the field must not add a name to the list: only a save does.
  ChannalPreferenses->setInsertPolicy(QComboBox::NoInsert);
  ChannalPreferenses->setMaxVisibleItems(16);
  ChannalPreferenses->setToolTip(QStringLiteral("Выберите ранее сохранённую настройку для загрузки"));
  ChannalPreferenses->setAccessibleName(QStringLiteral("Название настройки канала"));
  ChannalPreferenses->setAccessibleDescription(QStringLiteral("Выберите ранее сохранённую настройку для загрузки"));
  ChannalPreferenses->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ChannalPreferenses->setMinimumContentsLength(12);
  ChannalPreferenses->lineEdit()->setAccessibleName(ChannalPreferenses->accessibleName());

  SaveChannalPreferences = new QPushButton(QStringLiteral(" Сохранить"), this);
  SaveChannalPreferences->setObjectName("SaveChannalPreferences");
  SaveChannalPreferences->setAccessibleName(QStringLiteral("Сохранить настройку канала"));
  DeleteChannalPreferences = new QPushButton(QStringLiteral(" Удалить"), this);
  DeleteChannalPreferences->setObjectName("DeleteChannalPreferences");
  DeleteChannalPreferences->setAccessibleName(QStringLiteral("Удалить настройку канала"));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(ChannalPreferenses, 0, 0);
  layout->addWidget(SaveChannalPreferences, 0, 1);
  layout->addWidget(DeleteChannalPreferences, 0, 2);
  layout->setColumnStretch(0, 1);

  // A choice from the list loads; a text set by the program does not.
  connect(ChannalPreferenses, &QComboBox::activated, this, [this] { ChannalPreferensesSelect(); });
  connect(SaveChannalPreferences, &QPushButton::clicked, this, [this] { SaveChannalPreferencesClick(); });
  connect(DeleteChannalPreferences, &QPushButton::clicked, this, [this] { DeleteChannalPreferencesClick(); });
}

QString TChannelPresets::SettingsFileName() const { return station_.SettingsFolder() + "/" + kSettingsFile; }

QStringList TChannelPresets::Names() const {
  QStringList names;
  for (int i = 0; i < ChannalPreferenses->count(); ++i) names << ChannalPreferenses->itemText(i);
  return names;
}

int TChannelPresets::Find(const QString& name) const {
  const QString folded = Folded(name);
  for (int i = 0; i < ChannalPreferenses->count(); ++i)
    if (Folded(ChannalPreferenses->itemText(i)) == folded) return i;
  return -1;
}

QString TChannelPresets::NameProblem(const QString& name) {
  if (name.trimmed().isEmpty()) return QStringLiteral("Введите название для сохранения");
  QString problem;
  const QList<uint> characters = name.toUcs4();
  for (const uint c : characters) {
    if (IsControl(c)) {
      // The name itself would break the box's lines, so it is not quoted.
      problem = QStringLiteral("Название содержит перевод строки или другой управляющий символ.");
      break;
    }
  }
  if (problem.isEmpty() && name != name.trimmed())
    problem = QStringLiteral("Название «%1» начинается или заканчивается пробелом.").arg(name);
  if (problem.isEmpty() && name.startsWith(QLatin1Char(';')))
    problem = QStringLiteral("Название «%1» начинается с «;».").arg(name);
  for (qsizetype i = 0; problem.isEmpty() && i < characters.size(); ++i) {
    const char32_t c = characters[i];
    const QString text = QString::fromUcs4(&c, 1);
    if (c == U'[' || c == U']' || c == U'=')
      problem = QStringLiteral("Название «%1» содержит символ «%2».").arg(name, text);
    else if (!InCodePage(text))
      problem = QStringLiteral("Название «%1» содержит символ «%2», которого нет в кодировке файла настроек "
                               "(Windows-1251).")
                    .arg(name, text);
  }
  // The key that holds the current preset is not a preset.
  if (problem.isEmpty() && Folded(name) == Folded(kCurrentKey))
    problem = QStringLiteral("Название «%1» занято: под ним файл настроек хранит выбранную настройку.").arg(name);
  return problem.isEmpty() ? QString() : problem + "\r" + kNameRule;
}

bool TChannelPresets::Load(const TIniFile& ini, const QString& name, TChannelEditor* editor) const {
  if (ini.ReadFailed() || !editor) return false;
  const QString section = Section(name);
  // In this order: each rule runs before the values it decides about.
  editor->SetSensor(ini.ReadInteger(section, "ChannalSensor", Sensors::kVoltage));
  editor->ChannalSensorNumber->SetValue(ini.ReadInteger(section, "ChannalSensorNumber", 0));
  editor->ChannalPrecision->SetValue(ini.ReadInteger(section, "ChannalPrecision", 3));
  editor->ChannalAveraging->SetValue(ini.ReadInteger(section, "ChannalAveraging", 1));
  editor->SetUserSensorType(ini.ReadInteger(section, "UserSensorType", Sensors::kUserTypeRtd));
  const auto polynomial = [&](bool direct) {
    direct ? editor->SetDirectPower(ini.ReadInteger(section, "UDPP", 1))
           : editor->SetInversePower(ini.ReadInteger(section, "UIPP", 1));
    TSpinEdit* left = direct ? editor->UserDirectRangeLeft : editor->UserInverseRangeLeft;
    TSpinEdit* right = direct ? editor->UserDirectRangeRight : editor->UserInverseRangeRight;
    left->setText(ini.ReadString(section, direct ? "UDRL" : "UIRL", "0"));
    right->setText(ini.ReadString(section, direct ? "UDRR" : "UIRR", "0"));
    // Rows 0 to the degree now shown; keys above it from an earlier save
    // stay in the file unread.
    const TSpinEdit* power = direct ? editor->UserDirectPolinomialPower : editor->UserInversePolinomialPower;
    TCoefficientGrid* grid =
        direct ? editor->UserDirectPolinomialCoefficients : editor->UserInversePolinomialCoefficients;
    const QString prefix = direct ? QStringLiteral("DirCoef") : QStringLiteral("InvCoef");
    for (int k = 0; k <= power->Value(); ++k) {
      const int row = grid->FindKey(k);
      if (row >= 0) grid->SetValue(row, ini.ReadString(section, prefix + QString::number(k), "0"));
    }
  };
  polynomial(true);
  polynomial(false);
  return true;
}

bool TChannelPresets::Store(TIniFile& ini, const QString& name, const TChannelEditor* editor) const {
  if (!editor) return false;
  const QString section = Section(name);
  bool written = ini.WriteInteger(section, "ChannalSensor", editor->ChannalSensor->currentIndex()) &&
                 ini.WriteInteger(section, "ChannalSensorNumber", editor->ChannalSensorNumber->Value()) &&
                 ini.WriteInteger(section, "ChannalPrecision", editor->ChannalPrecision->Value()) &&
                 ini.WriteInteger(section, "ChannalAveraging", editor->ChannalAveraging->Value()) &&
                 ini.WriteInteger(section, "UserSensorType", editor->UserSensorType->currentIndex());
  const auto polynomial = [&](bool direct) {
    const TSpinEdit* power = direct ? editor->UserDirectPolinomialPower : editor->UserInversePolinomialPower;
    const TSpinEdit* left = direct ? editor->UserDirectRangeLeft : editor->UserInverseRangeLeft;
    const TSpinEdit* right = direct ? editor->UserDirectRangeRight : editor->UserInverseRangeRight;
    const TCoefficientGrid* grid =
        direct ? editor->UserDirectPolinomialCoefficients : editor->UserInversePolinomialCoefficients;
    const QString prefix = direct ? QStringLiteral("DirCoef") : QStringLiteral("InvCoef");
    written = written && ini.WriteInteger(section, direct ? "UDPP" : "UIPP", power->Value()) &&
              ini.WriteString(section, direct ? "UDRL" : "UIRL", left->text()) &&
              ini.WriteString(section, direct ? "UDRR" : "UIRR", right->text());
    for (int row = 0; written && row < grid->Rows(); ++row)
      written = ini.WriteString(section, prefix + QString::number(grid->Key(row)), grid->Value(row));
  };
  polynomial(true);
  polynomial(false);
  return written;
}

bool TChannelPresets::StoreList(TIniFile& ini, const QStringList& names, int current) {
  bool written = ini.WriteInteger(kListSection, kCurrentKey, current);
  for (int i = 0; written && i < names.size(); ++i) written = ini.WriteInteger(kListSection, names[i], i);
  return written;
}

void TChannelPresets::ChannalPreferensesSelect() {
  const TIniFile ini(SettingsFileName());
  if (!Load(ini, ChannalPreferenses->currentText(), frontEditor_())) ShowBox(kLoadFailed, kErrorTitle, TBoxIcon::Error);
}

void TChannelPresets::SaveChannalPreferencesClick() {
  const QString name = ChannalPreferenses->currentText();
  if (name.trimmed().isEmpty()) {
    ShowBox(QStringLiteral("Введите название для сохранения"), kRefusedTitle, TBoxIcon::Warning);
    return;
  }
  if (const QString problem = NameProblem(name); !problem.isEmpty()) {
    ShowBox(problem, kRefusedTitle, TBoxIcon::Warning);
    return;
  }
  QStringList names = Names();
  int index = Find(name);
  const bool added = index < 0;
  if (added) {
    names << name;
    index = static_cast<int>(names.size()) - 1;
  }
  // The list and the file change together or not at all: the file is saved
  // whole or left as it was, and the list follows only a saved file.
  TIniFile ini(SettingsFileName());
  if (!Store(ini, names[index], frontEditor_()) || !StoreList(ini, names, index) || !ini.UpdateFile()) {
    ShowBox(kLoadFailed, kErrorTitle, TBoxIcon::Error);
    return;
  }
  if (added) ChannalPreferenses->addItem(name);
  // The saved preset is the current one, so that the next start loads it
  // and not the one chosen before the name was typed.
  ChannalPreferenses->setCurrentIndex(index);
}

void TChannelPresets::DeleteChannalPreferencesClick() {
  const QString name = ChannalPreferenses->currentText();
  if (name.trimmed().isEmpty()) {
    ShowBox(QStringLiteral("Выберите сохранение из списка"), kRefusedTitle, TBoxIcon::Warning);
    return;
  }
  const int index = Find(name);
  if (index < 0) return;
  QStringList names = Names();
  const QString item = names.takeAt(index);
  TIniFile ini(SettingsFileName());
  ini.EraseSection(Section(item));
  ini.DeleteKey(kListSection, item);
  if (!StoreList(ini, names, -1) || !ini.UpdateFile()) {
    ShowBox(kDeleteFailed, kErrorTitle, TBoxIcon::Error);
    return;
  }
  ChannalPreferenses->removeItem(index);
  ChannalPreferenses->setCurrentIndex(-1);
}

void TChannelPresets::ReadSettings(const TIniFile& ini) {
  QStringList names = ini.ReadSection(kListSection);
  names.removeIf([](const QString& key) { return Folded(key) == Folded(kCurrentKey); });
  ChannalPreferenses->clear();
  ChannalPreferenses->addItems(names);
  const int current = ini.ReadInteger(kListSection, kCurrentKey, -1);
  ChannalPreferenses->setCurrentIndex(current >= 0 && current < names.size() ? current : -1);
  // The shell's file object holds the settings file just read, so the
  // chosen preset is loaded from it rather than from a second reading.
  if (ChannalPreferenses->currentIndex() >= 0) Load(ini, ChannalPreferenses->currentText(), frontEditor_());
}

void TChannelPresets::WriteSettings(TIniFile& ini) const {
  ini.WriteInteger(kListSection, kCurrentKey, ChannalPreferenses->currentIndex());
}
