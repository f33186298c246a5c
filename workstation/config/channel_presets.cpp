// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_presets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "channel_editor.h"
#include "exchange/boxes.h"
#include "exchange/station.h"
#include "instrument/error_texts.h"
#include "platform/cp1251.h"
#include "platform/ini_file.h"

namespace {

// The list section: each preset name is a key whose value is its index in the list, and
// kCurrentKey in the same section holds the index of the current preset.
const QString kListSection = QStringLiteral("ChannalPreferences");
const QString kCurrentKey = QStringLiteral("___Current");
// Each preset keeps its own section under this prefix, so the preset "Термопара" is read from and
// written to [Ch_Термопара]; Section builds that name.
const QString kPresetPrefix = QStringLiteral("Ch_");
const QString kSettingsFile = QStringLiteral("VKS4250ARM.ini");
const QString kRefusedTitle = QStringLiteral("Невозможно выполнить операцию");
const QString kLoadFailed = QStringLiteral("Ошибка при загрузке сохранения");
const QString kDeleteFailed = QStringLiteral("Ошибка при удалении сохранения");
// NameProblem adds this after a carriage return to every problem it finds, so the warning gives
// the cause first and the whole naming rule after it.
const QString kNameRule = QStringLiteral(
    "В названии нельзя использовать символы «[», «]», «=» и перевод строки; название не может начинаться "
    "с «;» и не может начинаться или заканчиваться пробелом.");

// Names as the settings file compares them.
QString Folded(const QString& name) { return name.trimmed().toCaseFolded(); }

QString Section(const QString& name) { return kPresetPrefix + name; }

// Control characters and the Unicode line and paragraph separators are refused, because any of
// them in a name would split a section or key line in the file.
bool IsControl(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Other_Control || category == QChar::Separator_Line ||
         category == QChar::Separator_Paragraph;
}

// A character is in Windows-1251 when a round trip through the code page gives it back unchanged;
// one that comes back different could not be stored in the file as it was typed.
bool InCodePage(const QString& c) { return FromCp1251(ToCp1251(c)) == c; }

}  // namespace

TChannelPresets::TChannelPresets(TStation& station, std::function<TChannelEditor*()> frontEditor, QWidget* parent)
    : QGroupBox(QStringLiteral("Настройки канала"), parent), station_(station), frontEditor_(std::move(frontEditor)) {
  setObjectName("ChannalPreferencesGroup");

  // The editable list shows the saved names and also takes a new name for Save. Every operation
  // works on its current text, not on its selected index.
  channalPreferenses_ = new QComboBox(this);
  channalPreferenses_->setObjectName("ChannalPreferenses");
  channalPreferenses_->setEditable(true);
  // Enter in the field must not add a name to the list: only a save does.
  channalPreferenses_->setInsertPolicy(QComboBox::NoInsert);
  channalPreferenses_->setMaxVisibleItems(16);
  channalPreferenses_->setToolTip(QStringLiteral("Выберите ранее сохранённую настройку для загрузки"));
  channalPreferenses_->setAccessibleName(QStringLiteral("Название настройки канала"));
  channalPreferenses_->setAccessibleDescription(QStringLiteral("Выберите ранее сохранённую настройку для загрузки"));
  channalPreferenses_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  channalPreferenses_->setMinimumContentsLength(12);
  channalPreferenses_->lineEdit()->setAccessibleName(channalPreferenses_->accessibleName());

  saveChannalPreferences_ = new QPushButton(QStringLiteral(" Сохранить"), this);
  saveChannalPreferences_->setObjectName("SaveChannalPreferences");
  saveChannalPreferences_->setAccessibleName(QStringLiteral("Сохранить настройку канала"));
  deleteChannalPreferences_ = new QPushButton(QStringLiteral(" Удалить"), this);
  deleteChannalPreferences_->setObjectName("DeleteChannalPreferences");
  deleteChannalPreferences_->setAccessibleName(QStringLiteral("Удалить настройку канала"));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(channalPreferenses_, 0, 0);
  layout->addWidget(saveChannalPreferences_, 0, 1);
  layout->addWidget(deleteChannalPreferences_, 0, 2);
  layout->setColumnStretch(0, 1);

  // A choice from the list loads; a text set by the program does not.
  connect(channalPreferenses_, &QComboBox::activated, this, [this] { ChannalPreferensesSelect(); });
  connect(saveChannalPreferences_, &QPushButton::clicked, this, [this] { SaveChannalPreferencesClick(); });
  connect(deleteChannalPreferences_, &QPushButton::clicked, this, [this] { DeleteChannalPreferencesClick(); });
}

QString TChannelPresets::SettingsFileName() const { return station_.SettingsFolder() + "/" + kSettingsFile; }

QStringList TChannelPresets::Names() const {
  QStringList names;
  for (int i = 0; i < channalPreferenses_->count(); ++i) names << channalPreferenses_->itemText(i);
  return names;
}

// The search is linear and returns the first match. Both sides are trimmed and case-folded first,
// so "ТЕРМОПАРА " finds the item "Термопара".
int TChannelPresets::Find(const QString& name) const {
  const QString folded = Folded(name);
  for (int i = 0; i < channalPreferenses_->count(); ++i)
    if (Folded(channalPreferenses_->itemText(i)) == folded) return i;
  return -1;
}

// The checks run in this order: empty, control character, surrounding space, leading ';', then
// each character for '[', ']', '=' or a character missing from the code page, and last the
// reserved key. Only the first problem found is reported, so "A=B" gets the '=' message.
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
  // The loop condition also tests problem.isEmpty(), so the scan stops at the first offending
  // character and the message quotes that character.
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
  // An empty QString means the name is accepted; callers test it with isEmpty().
  return problem.isEmpty() ? QString() : problem + "\r" + kNameRule;
}

// Load returns false only when the file could not be read or there is no front editor.
// ReadChannelKeys gives nothing back, so a section with missing keys still counts as loaded.
bool TChannelPresets::Load(const TIniFile& ini, const QString& name, TChannelEditor* editor) const {
  if (ini.ReadFailed() || !editor) return false;
  editor->ReadChannelKeys(ini, Section(name));
  return true;
}

bool TChannelPresets::Store(TIniFile& ini, const QString& name, const TChannelEditor* editor) const {
  return editor && editor->WriteChannelKeys(ini, Section(name));
}

// ___Current is written first, then each name with its position, and the first failed write stops
// the loop. For names {"A","B"} and current 1 this writes ___Current=1, A=0, B=1.
bool TChannelPresets::StoreList(TIniFile& ini, const QStringList& names, int current) {
  bool written = ini.WriteInteger(kListSection, kCurrentKey, current);
  for (int i = 0; written && i < names.size(); ++i) written = ini.WriteInteger(kListSection, names[i], i);
  return written;
}

// The file is opened for this choice only, and the preset goes into whichever page is in front at
// the moment of the choice.
void TChannelPresets::ChannalPreferensesSelect() {
  const TIniFile ini(SettingsFileName());
  if (!Load(ini, channalPreferenses_->currentText(), frontEditor_()))
    ShowBox(kLoadFailed, kErrorTitle, TBoxIcon::Error);
}

void TChannelPresets::SaveChannalPreferencesClick() {
  const QString name = channalPreferenses_->currentText();
  if (name.trimmed().isEmpty()) {
    ShowBox(QStringLiteral("Введите название для сохранения"), kRefusedTitle, TBoxIcon::Warning);
    return;
  }
  if (const QString problem = NameProblem(name); !problem.isEmpty()) {
    ShowBox(problem, kRefusedTitle, TBoxIcon::Warning);
    return;
  }
  // The names are copied, so the combo box changes only after the file has been saved. Example:
  // with the list {"A","B"}, saving "c" gives names {"A","B","c"} and index 2.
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
  // The preset section is written first, then the list with this index as current, then the file
  // itself. The || chain stops at the first failure, and UpdateFile is not reached after a failed
  // write.
  if (!Store(ini, names[index], frontEditor_()) || !StoreList(ini, names, index) || !ini.UpdateFile()) {
    ShowBox(kLoadFailed, kErrorTitle, TBoxIcon::Error);
    return;
  }
  // The new item goes at the end of the list, which matches the index appended to names above.
  if (added) channalPreferenses_->addItem(name);
  // The saved preset is the current one, so that the next start loads it
  // and not the one chosen before the name was typed.
  channalPreferenses_->setCurrentIndex(index);
}

void TChannelPresets::DeleteChannalPreferencesClick() {
  const QString name = channalPreferenses_->currentText();
  if (name.trimmed().isEmpty()) {
    ShowBox(QStringLiteral("Выберите сохранение из списка"), kRefusedTitle, TBoxIcon::Warning);
    return;
  }
  const int index = Find(name);
  // A typed name that matches no item does nothing, and no box is shown.
  if (index < 0) return;
  QStringList names = Names();
  // The item's stored spelling, not the typed text, names the section and key to erase, because
  // the two may differ in case.
  const QString item = names.takeAt(index);
  TIniFile ini(SettingsFileName());
  ini.EraseSection(Section(item));
  ini.DeleteKey(kListSection, item);
  // The remaining names are renumbered from 0 and ___Current becomes -1. Example: deleting "B"
  // from {"A","B","C"} writes A=0, C=1, ___Current=-1.
  if (!StoreList(ini, names, -1) || !ini.UpdateFile()) {
    ShowBox(kDeleteFailed, kErrorTitle, TBoxIcon::Error);
    return;
  }
  channalPreferenses_->removeItem(index);
  channalPreferenses_->setCurrentIndex(-1);
}

void TChannelPresets::ReadSettings(const TIniFile& ini) {
  // The list order is the key order in the file; the stored index values are not read. The
  // ___Current key is dropped using the same folded comparison that the file applies.
  QStringList names = ini.ReadSection(kListSection);
  names.removeIf([](const QString& key) { return Folded(key) == Folded(kCurrentKey); });
  channalPreferenses_->clear();
  channalPreferenses_->addItems(names);
  const int current = ini.ReadInteger(kListSection, kCurrentKey, -1);
  // A stored index outside the list leaves no item selected and loads nothing. For example, 5 with
  // three names gives -1.
  channalPreferenses_->setCurrentIndex(current >= 0 && current < names.size() ? current : -1);
  // The shell's file object holds the settings file just read, so the
  // chosen preset is loaded from it rather than from a second reading.
  if (channalPreferenses_->currentIndex() >= 0) Load(ini, channalPreferenses_->currentText(), frontEditor_());
}

void TChannelPresets::WriteSettings(TIniFile& ini) const {
  // Only the value is set here; the shell's file object writes the file.
  ini.WriteInteger(kListSection, kCurrentKey, channalPreferenses_->currentIndex());
}
