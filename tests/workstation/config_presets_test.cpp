// SPDX-License-Identifier: GPL-3.0-or-later
// Channel presets: saving the front channel page under a name, loading a
// preset into the page in front, deleting one, the list and its current item
// across the shell's shutdown write and a restart, names the settings file
// cannot hold, and a settings file that cannot be written.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "channel_editor_fields.h"
#include "config/channel_editor.h"
#include "config/channel_presets.h"
#include "config/coefficient_grid.h"
#include "config/configuration_page.h"
#include "exchange/shell_state.h"
#include "platform/ini_file.h"
#include "platform/scripted_dialogs.h"
#include "platform/spin_edit.h"
#include "shell/main_window.h"

namespace {

const QString kList = QStringLiteral("ChannalPreferences");
const QString kRefused = QStringLiteral("Невозможно выполнить операцию");

// Everything a preset holds, plus R0, which it does not.
QStringList Snapshot(const TChannelEditor* e) { return EditorFields(e); }

// A user sensor of the given type and degrees; the texts carry `tag` so that
// two fillings never look alike.
void Fill(TChannelEditor* e, int type, int direct, int inverse, int tag) {
  e->SetSensor(16);
  e->SetUserSensorType(type);
  Field<TSpinEdit>(e, "Channal#SensorNumber")->SetValue(tag);
  Field<TSpinEdit>(e, "Channal#Precision")->SetValue(tag % 4);
  Field<TSpinEdit>(e, "Channal#Averaging")->SetValue(tag + 1);
  Field<TSpinEdit>(e, "UserSensorR0#")->setText(QStringLiteral("%1.500").arg(tag));
  e->SetDirectPower(direct);
  e->SetInversePower(inverse);
  Field<TSpinEdit>(e, "UserDirectRangeLeft#")->setText(QStringLiteral("-%1.25").arg(tag));
  Field<TSpinEdit>(e, "UserDirectRangeRight#")->setText(QStringLiteral("%1").arg(tag * 10));
  Field<TSpinEdit>(e, "UserInverseRangeLeft#")->setText(QStringLiteral("-%1").arg(tag));
  Field<TSpinEdit>(e, "UserInverseRangeRight#")->setText(QStringLiteral("%1.5").arg(tag * 20));
  for (int row = 0; row < Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->Rows(); ++row)
    Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")
        ->SetValue(row, QStringLiteral("%1.%2").arg(tag).arg(row));
  for (int row = 0; row < Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")->Rows(); ++row)
    Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")
        ->SetValue(row, QStringLiteral("-%1e-%2").arg(tag).arg(row));
}

// The keys of a section with their values, in file order.
QStringList Keys(const TIniFile& ini, const QString& section) {
  QStringList keys;
  for (const QString& key : ini.ReadSection(section)) keys << key + "=" + ini.ReadString(section, key, "?");
  return keys;
}

QByteArray Bytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class ChannelPresetsTest : public QObject {
  Q_OBJECT
  TScriptedDialogs dialogs;
  std::unique_ptr<TDialogsScope> scope;
  std::unique_ptr<QTemporaryDir> program;
  std::unique_ptr<TMainWindow> window;

  TConfigurationPage* Page() { return window->Configuration; }
  TChannelPresets* Presets() { return Control<TChannelPresets>(Page(), "ChannalPreferencesGroup"); }
  QComboBox* List() { return Control<QComboBox>(Presets(), "ChannalPreferenses"); }
  TChannelEditor* Editor(int channel) { return ChannelEditor(Page(), channel); }
  QString FileName() const { return program->filePath("VKS4250ARM.ini"); }

  // The program starts: a new window reads the settings file.
  void Start() {
    window = std::make_unique<TMainWindow>();
    window->ReadSettings();
  }
  // The shell's shutdown write, then a new start.
  void Restart() {
    window->WriteSettings();
    Start();
  }
  void Front(int channel) { Control<QTabWidget>(Page(), "Channal")->setCurrentIndex(channel - 1); }
  // The user types a name into the list's field.
  void Type(const QString& name) {
    List()->lineEdit()->selectAll();
    List()->lineEdit()->insert(name);
  }
  void Save(const QString& name) {
    Type(name);
    Control<QPushButton>(Presets(), "SaveChannalPreferences")->click();
  }
  // The user picks an item from the drop-down list.
  void Choose(const QString& name) {
    const int index = List()->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    List()->setCurrentIndex(index);
    emit List()->activated(index);
  }
  QStringList Boxes() const {
    QStringList boxes;
    for (const auto& m : dialogs.Messages()) boxes << m.title + "|" + m.text;
    return boxes;
  }

 private slots:
  void init() {
    dialogs.Clear();
    scope = std::make_unique<TDialogsScope>(dialogs);
    program = std::make_unique<QTemporaryDir>();
    Shell().ProgramDir = program->path();
    Start();
  }
  void cleanup() {
    window.reset();
    scope.reset();
    program.reset();
  }

  void Controls() {
    auto* group = window->findChild<QGroupBox*>("ChannalPreferencesGroup");
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Настройки канала"));
    QVERIFY(Control<QWidget>(Page(), "PresetsArea")->isAncestorOf(group));
    QComboBox* list = window->findChild<QComboBox*>("ChannalPreferenses");
    QCOMPARE(list, List());
    QVERIFY(list->isEditable());
    QCOMPARE(list->maxVisibleItems(), 16);
    QCOMPARE(list->toolTip(), QStringLiteral("Выберите ранее сохранённую настройку для загрузки"));
    QVERIFY(!list->accessibleName().isEmpty());
    QCOMPARE(window->findChild<QPushButton*>("SaveChannalPreferences")->text(), QStringLiteral(" Сохранить"));
    QCOMPARE(window->findChild<QPushButton*>("DeleteChannalPreferences")->text(), QStringLiteral(" Удалить"));
    // Enter in the field adds nothing: only a save does.
    Type("Набранное");
    QTest::keyClick(list->lineEdit(), Qt::Key_Return);
    QCOMPARE(list->count(), 0);
    QVERIFY(!QFile::exists(FileName()));
  }

  // A new name goes to the end and every item is written with its index; an
  // existing name (in any case) overwrites its section, and coefficient keys
  // above a lowered degree stay in the file but are not loaded.
  void SaveNewAndOverwrite() {
    Fill(Editor(1), 1, 3, 2, 7);
    Save("Термопара");
    Fill(Editor(1), 0, 1, 1, 3);
    Save("Платина");
    QVERIFY2(dialogs.Messages().isEmpty(), qPrintable(Boxes().join('\n')));
    QCOMPARE(Presets()->Names(), QStringList({"Термопара", "Платина"}));
    QCOMPARE(List()->currentIndex(), 1);
    {
      const TIniFile ini(FileName());
      QCOMPARE(Keys(ini, kList), QStringList({"___Current=1", "Термопара=0", "Платина=1"}));
      QCOMPARE(Keys(ini, "Ch_Термопара"),
               QStringList({"ChannalSensor=16", "ChannalSensorNumber=7", "ChannalPrecision=3", "ChannalAveraging=8",
                            "UserSensorType=1", "UDPP=3", "UDRL=-7.25", "UDRR=70", "DirCoef0=7.0", "DirCoef1=7.1",
                            "DirCoef2=7.2", "DirCoef3=7.3", "UIPP=2", "UIRL=-7", "UIRR=140.5", "InvCoef0=-7e-0",
                            "InvCoef1=-7e-1", "InvCoef2=-7e-2"}));
      QVERIFY(!ini.ValueExists("Ch_Термопара", "R0"));
    }

    // Overwritten under the name typed in another case, with degree 1.
    Fill(Editor(1), 1, 1, 1, 5);
    Save("ТЕРМОПАРА");
    QCOMPARE(Presets()->Names(), QStringList({"Термопара", "Платина"}));
    QCOMPARE(List()->currentIndex(), 0);
    {
      const TIniFile ini(FileName());
      QCOMPARE(Keys(ini, kList), QStringList({"___Current=0", "Термопара=0", "Платина=1"}));
      QCOMPARE(ini.ReadSections().filter("Ch_"), QStringList({"Ch_Термопара", "Ch_Платина"}));
      QCOMPARE(ini.ReadString("Ch_Термопара", "UDPP", "?"), "1");
      QCOMPARE(ini.ReadString("Ch_Термопара", "DirCoef1", "?"), "5.1");
      QCOMPARE(ini.ReadString("Ch_Термопара", "DirCoef2", "?"), "7.2");
      QCOMPARE(ini.ReadString("Ch_Термопара", "DirCoef3", "?"), "7.3");
    }
    Front(2);
    Editor(2)->SetDirectPower(4);
    Choose("Термопара");
    QCOMPARE(Rows(Field<TCoefficientGrid>(Editor(2), "UserDirectPolinomialCoefficients#")),
             QStringList({"0=5.0", "1=5.1"}));
  }

  // A preset saved from channel 1 goes into channel 2 when page 2 is in
  // front, through the rules in order; R0 and channel 1 stay as they were.
  void LoadIntoTheFrontPage() {
    Fill(Editor(1), 1, 4, 3, 9);
    const QStringList saved = Snapshot(Editor(1));
    Save("ТП девятый");
    Fill(Editor(2), 0, 2, 5, 2);
    Editor(2)->SetSensor(3);
    Field<TSpinEdit>(Editor(2), "UserSensorR0#")->setText("77.000");
    Front(2);
    Choose("ТП девятый");

    QVERIFY(dialogs.Messages().isEmpty());
    QStringList expected = saved;
    expected[5] = QStringLiteral("77.000");  // R0
    QCOMPARE(Snapshot(Editor(2)), expected);
    QCOMPARE(Snapshot(Editor(1)), saved);
    TChannelEditor* e = Editor(2);
    QVERIFY(!Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    QVERIFY(!Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden());
    QVERIFY(Field<TSpinEdit>(e, "UserSensorR0#")->isHidden());
    QCOMPARE(DirectRangeLabel(e)->text(), QStringLiteral("Диап., °C:"));

    // A preset whose section is gone loads every default.
    {
      TIniFile ini(FileName());
      ini.EraseSection("Ch_ТП девятый");
      QVERIFY(ini.UpdateFile());
    }
    Choose("ТП девятый");
    QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), 18);
    QVERIFY(Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    QCOMPARE(Field<TSpinEdit>(e, "Channal#SensorNumber")->text(), "0");
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Precision")->text(), "3");
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Averaging")->text(), "1");
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), 0);
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")), QStringList({"0=0", "1=0"}));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")), QStringList({"0=0", "1=0"}));
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectRangeLeft#")->text(), "0");
    QCOMPARE(Field<TSpinEdit>(e, "UserInverseRangeRight#")->text(), "0");
    QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->text(), QStringLiteral("77.000"));
  }

  // Deleting leaves no section, no key and no item; the others are
  // renumbered, none is current, and a restart does not bring it back.
  void DeleteAndRestart() {
    for (const char* name : {"Первый", "Второй", "Третий"}) Save(QString::fromUtf8(name));
    Choose("Второй");
    Control<QPushButton>(Presets(), "DeleteChannalPreferences")->click();
    QVERIFY(dialogs.Messages().isEmpty());
    QCOMPARE(Presets()->Names(), QStringList({"Первый", "Третий"}));
    QCOMPARE(List()->currentIndex(), -1);
    QCOMPARE(List()->currentText(), QString());
    {
      const TIniFile ini(FileName());
      QVERIFY(!ini.SectionExists("Ch_Второй"));
      QVERIFY(ini.SectionExists("Ch_Первый"));
      QCOMPARE(Keys(ini, kList), QStringList({"___Current=-1", "Первый=0", "Третий=1"}));
    }
    // A typed name that names no preset: nothing happens.
    const QByteArray before = Bytes(FileName());
    Type("Четвёртый");
    Control<QPushButton>(Presets(), "DeleteChannalPreferences")->click();
    QVERIFY(dialogs.Messages().isEmpty());
    QCOMPARE(Bytes(FileName()), before);
    QCOMPARE(Presets()->Names(), QStringList({"Первый", "Третий"}));

    Restart();
    QCOMPARE(Presets()->Names(), QStringList({"Первый", "Третий"}));
    QCOMPARE(List()->currentIndex(), -1);
  }

  // A preset saved while the program runs survives the shell's write at
  // shutdown (it reads the file anew and updates it in place), and the next
  // start selects it and loads it into the page in front.
  void SavedDuringTheRunSurvivesShutdownAndRestart() {
    {
      TIniFile ini(FileName());
      ini.WriteString("Program", "LastDir", "/data");
      QVERIFY(ini.UpdateFile());
    }
    Start();
    Save("Старый");
    Front(2);
    Fill(Editor(2), 0, 2, 1, 4);
    const QStringList saved = Snapshot(Editor(2));
    Save("Новый");
    // Changed after saving: the file's channel keys get these at shutdown,
    // the preset puts the saved ones back at start-up.
    Fill(Editor(2), 1, 5, 5, 6);
    Restart();

    const TIniFile ini(FileName());
    QCOMPARE(ini.ReadString("Program", "LastDir", "?"), "/data");
    QCOMPARE(ini.ReadInteger("Configuration", "Channel", -1), 1);
    QCOMPARE(Keys(ini, kList), QStringList({"___Current=1", "Старый=0", "Новый=1"}));
    QCOMPARE(ini.ReadString("Ch_Новый", "UDPP", "?"), "2");
    QCOMPARE(ini.ReadString("Configuration", "UDPP2", "?"), "5");

    QCOMPARE(Presets()->Names(), QStringList({"Старый", "Новый"}));
    QCOMPARE(List()->currentIndex(), 1);
    QCOMPARE(List()->currentText(), QStringLiteral("Новый"));
    QCOMPARE(Page()->ActiveChannel(), 2);
    QStringList expected = saved;
    expected[5] = Field<TSpinEdit>(Editor(2), "UserSensorR0#")->text();  // R0 is the one of the file's channel keys
    QCOMPARE(Snapshot(Editor(2)), expected);
  }

  void Warnings_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("says");
    QTest::newRow("save, empty") << "" << true << "Введите название для сохранения";
    QTest::newRow("save, blanks") << "   " << true << "Введите название для сохранения";
    QTest::newRow("delete, empty") << "" << false << "Выберите сохранение из списка";
    QTest::newRow("delete, blanks") << "  " << false << "Выберите сохранение из списка";
    QTest::newRow("]") << "Pt100]" << true << "содержит символ «]»";
    QTest::newRow("[") << "[Pt100" << true << "содержит символ «[»";
    QTest::newRow("=") << "R0=100" << true << "содержит символ «=»";
    QTest::newRow(";") << ";Pt100" << true << "начинается с «;»";
    QTest::newRow("line break") << "Pt\n100" << true << "перевод строки";
    QTest::newRow("carriage return") << "Pt\r100" << true << "перевод строки";
    QTest::newRow("tab") << "Pt\t100" << true << "управляющий символ";
    QTest::newRow("leading blank") << " Pt100" << true << "начинается или заканчивается пробелом";
    QTest::newRow("trailing blank") << "Pt100 " << true << "начинается или заканчивается пробелом";
    QTest::newRow("no such character in the file") << "Pt100 ✓" << true << "кодировке файла настроек";
    QTest::newRow("the current item's key") << "___current" << true << "занято";
  }
  // Refused before anything is written: one warning, the list and the file
  // as they were.
  void Warnings() {
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(QString, says);
    Save("Есть");
    dialogs.Clear();
    const QByteArray before = Bytes(FileName());
    Type(typed);
    Control<QPushButton>(Presets(), save ? "SaveChannalPreferences" : "DeleteChannalPreferences")->click();
    const auto messages = dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, kRefused);
    QCOMPARE(messages[0].icon, TMsgIcon::Warning);
    QVERIFY2(messages[0].text.contains(says), qPrintable(messages[0].text));
    if (messages[0].text != says)  // a refused name also says what may not be used
      QVERIFY(messages[0].text.contains(QStringLiteral("«[», «]», «=»")));
    QCOMPARE(Bytes(FileName()), before);
    QCOMPARE(Presets()->Names(), QStringList({"Есть"}));
  }

  // Names with the file's other special characters inside, and letters and
  // signs of its code page, live in the file and come back after a restart.
  void UnusualNamesThatTheFileHolds() {
    const QStringList names = {"Pt100 (0,1 °C); №2", "ТХА K \"ванна\"", "a;b", "Ch_x", "ChannalPreferences"};
    for (const QString& name : names) {
      Fill(Editor(1), 1, 2, 2, static_cast<int>(name.size()));
      Save(name);
    }
    QVERIFY2(dialogs.Messages().isEmpty(), qPrintable(Boxes().join('\n')));
    Restart();
    QCOMPARE(Presets()->Names(), names);
    Editor(1)->SetDefaults();
    Choose(names[0]);
    QCOMPARE(Field<TSpinEdit>(Editor(1), "Channal#SensorNumber")->Value(), static_cast<int>(names[0].size()));
  }

  // The settings file replaced by a folder: every operation gives its error
  // box, and neither the list, the page nor the file loses anything.
  void SettingsFileThatCannotBeWritten() {
    Fill(Editor(1), 1, 2, 2, 3);
    Save("Сохранённый");
    const QStringList page = Snapshot(Editor(1));
    const QByteArray before = Bytes(FileName());
    QVERIFY(QDir(program->path()).rename("VKS4250ARM.ini", "aside.ini"));
    QVERIFY(QDir(program->path()).mkdir("VKS4250ARM.ini"));
    dialogs.Clear();

    Fill(Editor(1), 0, 1, 1, 5);
    const QStringList changed = Snapshot(Editor(1));
    Save("Новый");
    Save("Сохранённый");
    Choose("Сохранённый");
    Control<QPushButton>(Presets(), "DeleteChannalPreferences")->click();
    QCOMPARE(Boxes(), QStringList({"ОШИБКА|Ошибка при загрузке сохранения", "ОШИБКА|Ошибка при загрузке сохранения",
                                   "ОШИБКА|Ошибка при загрузке сохранения", "ОШИБКА|Ошибка при удалении сохранения"}));
    for (const auto& m : dialogs.Messages()) QCOMPARE(m.icon, TMsgIcon::Error);
    QCOMPARE(Presets()->Names(), QStringList({"Сохранённый"}));
    QCOMPARE(Snapshot(Editor(1)), changed);

    QVERIFY(QDir(program->path()).rmdir("VKS4250ARM.ini"));
    QVERIFY(QDir(program->path()).rename("aside.ini", "VKS4250ARM.ini"));
    QCOMPARE(Bytes(FileName()), before);
    Start();
    QCOMPARE(Presets()->Names(), QStringList({"Сохранённый"}));
    QStringList expected = page;
    expected[5] = Field<TSpinEdit>(Editor(1), "UserSensorR0#")->text();  // R0 is not part of a preset
    QCOMPARE(Snapshot(Editor(1)), expected);
  }
};

QTEST_MAIN(ChannelPresetsTest)
#include "config_presets_test.moc"
