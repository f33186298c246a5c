// SPDX-License-Identifier: GPL-3.0-or-later
// The channel pages' rules without an instrument: which parts show for a
// sensor and a type, the coefficient rows a degree gets, channel 2's key
// filter, the defaults of one page, the settings file keys and the
// project's change mark.
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "channel_editor_fields.h"
#include "config/channel_editor.h"
#include "config/coefficient_grid.h"
#include "config/configuration_page.h"
#include "platform/ini_file.h"
#include "platform/scripted_dialogs.h"
#include "platform/spin_edit.h"
#include "shell/main_window.h"
#include "exchange/shell_state.h"

namespace {

// Gives each row the prefix followed by its row number, e.g. "d" on two rows gives d0 and d1, so
// that Rows shows afterwards whether those values survived.
void SetRows(TCoefficientGrid* grid, const QString& prefix) {
  for (int row = 0; row < grid->Rows(); ++row) grid->SetValue(row, prefix + QString::number(row));
}

// Everything a page shows, to see that an operation on the other page left
// it alone.
QStringList Snapshot(const TChannelEditor* e) {
  // Adds to the fields the visibility of the groups and of R0 and the two captions, so that a
  // change in layout shows as well.
  QStringList s = EditorFields(e);
  s << QString::number(Field<QGroupBox>(e, "UserSensorGroup#")->isHidden())
    << QString::number(Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden())
    << QString::number(Field<TSpinEdit>(e, "UserSensorR0#")->isHidden())
    << Field<QGroupBox>(e, "UserDirectPolinomGroup#")->title() << DirectRangeLabel(e)->text();
  return s;
}

// The user leaves a field (Tab to the next one).
void Leave(QWidget* field) {
  // The event is sent straight to the field, without moving real focus, so the field's exit
  // handling runs even though the window is never shown.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(field, &out);
}

}  // namespace

// Each test function gets a fresh window inside a scope of scripted dialogs. init creates the
// scope before the window and cleanup destroys the window first, so any box raised during
// construction or destruction still goes to the script.
class ChannelEditorTest : public QObject {
  Q_OBJECT
  TScriptedDialogs dialogs;
  std::unique_ptr<TDialogsScope> scope;
  std::unique_ptr<TMainWindow> window;
  TChannelEditor* Editor(int channel) { return ChannelEditor(window->Configuration, channel); }

 private slots:
  void init() {
    scope = std::make_unique<TDialogsScope>(dialogs);
    window = std::make_unique<TMainWindow>();
  }
  void cleanup() {
    window.reset();
    scope.reset();
  }

  // Both channels start on the voltage sensor, yet their defaults differ (sensor number 1 against
  // 0, precision 1 against 3), and so do their R0 captions.
  void FormValuesAndNames() {
    for (int channel : {1, 2}) {
      TChannelEditor* e = Editor(channel);
      const QString n = QString::number(channel);
      QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->objectName(), "Channal" + n + "Sensor");
      QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->count(), 19);
      QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->itemText(16), QStringLiteral("пользовательский"));
      QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentText(), QStringLiteral("Напряжение (мВ)"));
      QCOMPARE(Field<TSpinEdit>(e, "UserDirectPolinomialPower#")->objectName(), "UserDirectPolinomialPower" + n);
      QCOMPARE(Field<TSpinEdit>(e, "UserInverseRangeRight#")->objectName(), "UserInverseRangeRight" + n);
      QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->objectName(), "UserSensorR0" + n);
      QCOMPARE(DirectRangeLabel(e)->objectName(), channel == 1 ? "Label19" : "Label63");
      QCOMPARE(DirectRangeLabel(e)->buddy(), Field<TSpinEdit>(e, "UserDirectRangeLeft#"));
      QCOMPARE(Field<TSpinEdit>(e, "Channal#Precision")->Label()->buddy(), Field<TSpinEdit>(e, "Channal#Precision"));
      QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->Label()->text(),
               channel == 1 ? QStringLiteral("Ro, Ом:") : QStringLiteral("R0:"));
      QVERIFY(Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
      QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")), QStringList({"0=0", "1=0"}));
      QCOMPARE(Field<TSpinEdit>(e, "Channal#SensorNumber")->text(), channel == 1 ? "1" : "0");
      QCOMPARE(Field<TSpinEdit>(e, "Channal#Precision")->text(), channel == 1 ? "1" : "3");
      QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->text(), QStringLiteral("100.000"));
      // Keys are not edited; values are.
      const auto* grid = Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#");
      QVERIFY(!(grid->item(0, 0)->flags() & Qt::ItemIsEditable));
      QVERIFY(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
      // Every field without a caption of its own has a name for screen readers.
      for (QWidget* w : e->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTableWidget*>(w))
          QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
  }

  // The user chooses a sensor, then a type; the program sets no value here.
  void SensorAndTypeSelect_data() {
    // group, inverse and r0 are the expected visibility of the user sensor group, the inverse
    // polynomial group and the R0 field with its label; title and range are the expected captions
    // of the direct group and of its range.
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<bool>("r0");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("range");
    const QString rtdTitle = QStringLiteral("Преобразование Ом - °C");
    const QString tcTitle = QStringLiteral("Преобразование мВ - °C");
    const QString ohm = QStringLiteral("Диап., Ом:");
    const QString degrees = QStringLiteral("Диап., °C:");
    // Pt100 is not the user sensor, so the group hides, but the layout inside it still follows the
    // type chosen before: type 1 gives the inverse group with mV and °C captions, type 0 gives R0
    // with Ohm captions.
    QTest::newRow("Pt100") << 1 << 6 << 1 << false << true << false << tcTitle << degrees;
    QTest::newRow("user ТС") << 1 << 16 << 0 << true << false << true << rtdTitle << ohm;
    QTest::newRow("user ТП") << 2 << 16 << 1 << true << true << false << tcTitle << degrees;
    // The layout chosen for the user sensor stays as it was after the sensor changes to voltage or
    // resistance.
    QTest::newRow("ТП, then voltage") << 2 << 18 << 1 << false << true << false << tcTitle << degrees;
    QTest::newRow("ТС, then resistance") << 1 << 17 << 0 << false << false << true << rtdTitle << ohm;
  }
  // The user sensor (16) is chosen first so that the type applies, then the type, then the sensor
  // under test. setCurrentIndex does not emit activated, so the test emits it to run the handler a
  // user's choice would run.
  void SensorAndTypeSelect() {
    QFETCH(int, channel);
    QFETCH(int, sensor);
    QFETCH(int, type);
    TChannelEditor* e = Editor(channel);
    // Values in the group stay whatever shows or hides.
    Field<TSpinEdit>(e, "UserSensorR0#")->setText("55.500");
    SetRows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#"), "d");
    SetRows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#"), "i");
    Field<QComboBox>(e, "Channal#Sensor")->setCurrentIndex(16);
    emit Field<QComboBox>(e, "Channal#Sensor")->activated(16);
    QVERIFY(!Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    Field<QComboBox>(e, "UserSensorType#")->setCurrentIndex(type);
    emit Field<QComboBox>(e, "UserSensorType#")->activated(type);
    Field<QComboBox>(e, "Channal#Sensor")->setCurrentIndex(sensor);
    emit Field<QComboBox>(e, "Channal#Sensor")->activated(sensor);

    QTEST(!Field<QGroupBox>(e, "UserSensorGroup#")->isHidden(), "group");
    QTEST(!Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden(), "inverse");
    QTEST(!Field<TSpinEdit>(e, "UserSensorR0#")->isHidden(), "r0");
    // One column serves both the R0 field and its caption, which show and hide together.
    QTEST(!Field<TSpinEdit>(e, "UserSensorR0#")->Label()->isHidden(), "r0");
    QTEST(Field<QGroupBox>(e, "UserDirectPolinomGroup#")->title(), "title");
    QTEST(DirectRangeLabel(e)->text(), "range");
    // Showing or hiding the group resets none of the values typed into it.
    QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->text(), QStringLiteral("55.500"));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")), QStringList({"0=d0", "1=d1"}));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")), QStringList({"0=i0", "1=i1"}));
  }

  // Set by the program (a reading, a file): the rules run after each value.
  void ProgramValuesRunTheRules() {
    // Through the setters the rules run without any signal from the user.
    TChannelEditor* e = Editor(2);
    e->SetSensor(16);
    e->SetUserSensorType(-1);  // a class byte the list has no item for
    // Type index -1 gets the same layout as type 1: the inverse group shows, R0 hides and the
    // caption is in °C.
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), -1);
    QVERIFY(!Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden());
    QVERIFY(Field<TSpinEdit>(e, "UserSensorR0#")->isHidden());
    QCOMPARE(DirectRangeLabel(e)->text(), QStringLiteral("Диап., °C:"));
    e->SetSensor(25);
    // Index 25 is beyond the list's 19 items, so no item is selected and the user group hides.
    QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), -1);
    QVERIFY(Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    e->SetDirectPower(4);
    QCOMPARE(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->Rows(), 5);
    e->SetInversePower(30);
    // The degree is clamped to 11, which gives 12 rows, one more than the degree; degree 4 above
    // gave 5 rows.
    QCOMPARE(Field<TSpinEdit>(e, "UserInversePolinomialPower#")->text(), QStringLiteral("11"));
    QCOMPARE(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")->Rows(), 12);
  }

  // On exit the degree decides the row count, degree + 1. Rows up to the new degree keep their
  // values and new rows hold 0; an empty or 0 entry becomes degree 1 and anything above 11 becomes
  // 11. For "2 raised to 5", rows c0 to c2 stay and rows 3 to 5 are added as 0.
  void DegreeExit_data() {
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("5 lowered to 2") << true << true << 5 << "2"
                                    << "2" << QStringList{"0=c0", "1=c1", "2=c2"};
    QTest::newRow("2 raised to 5") << false << true << 2 << "5"
                                   << "5" << QStringList{"0=c0", "1=c1", "2=c2", "3=0", "4=0", "5=0"};
    QTest::newRow("emptied") << true << true << 3 << ""
                             << "1" << QStringList{"0=c0", "1=c1"};
    // Starting from degree 1, only c0 and c1 exist; ten zero rows are then added, up to degree 11.
    QTest::newRow("15 typed") << false << true << 1 << "15"
                              << "11" << QStringList{"0=c0", "1=c1", "2=0", "3=0", "4=0",  "5=0",
                                                     "6=0",  "7=0",  "8=0", "9=0", "10=0", "11=0"};
    QTest::newRow("0 typed") << true << true << 2 << "0"
                             << "1" << QStringList{"0=c0", "1=c1"};
    // Calling the exit handler directly gives the same result as leaving the field.
    QTest::newRow("15 set by the program")
        << true << false << 2 << "15"
        << "11" << QStringList{"0=c0", "1=c1", "2=c2", "3=0", "4=0", "5=0", "6=0", "7=0", "8=0", "9=0", "10=0", "11=0"};
    QTest::newRow("empty set by the program") << false << false << 4 << ""
                                              << "1" << QStringList{"0=c0", "1=c1"};
    QTest::newRow("unchanged") << true << true << 3 << "3"
                               << "3" << QStringList{"0=c0", "1=c1", "2=c2", "3=c3"};
  }
  // The start degree is set first and its rows are filled with c values; the new degree is then
  // written as text, so the rows change only when the exit runs, either through a focus-out or
  // through the direct call.
  void DegreeExit() {
    QFETCH(bool, direct);
    QFETCH(bool, byUser);
    QFETCH(int, start);
    QFETCH(QString, typed);
    TChannelEditor* e = Editor(1);
    TSpinEdit* power =
        direct ? Field<TSpinEdit>(e, "UserDirectPolinomialPower#") : Field<TSpinEdit>(e, "UserInversePolinomialPower#");
    TCoefficientGrid* grid = direct ? Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")
                                    : Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#");
    direct ? e->SetDirectPower(start) : e->SetInversePower(start);
    SetRows(grid, "c");
    power->setText(typed);
    if (byUser)
      Leave(power);
    else
      direct ? e->UserDirectPolinomialPowerExit() : e->UserInversePolinomialPowerExit();
    QTEST(power->text(), "power");
    QTEST(Rows(grid), "rows");
  }

  // Channel 2's fields keep only digits and cut the text to their length (three for the number,
  // one for precision). Channel 1's number follows its field's own rules instead and keeps the
  // minus.
  void KeyFilter_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("ch. 2 number: minus and letters") << "Channal2SensorNumber"
                                                     << "-1a2"
                                                     << "12";
    QTest::newRow("ch. 2 number: three characters") << "Channal2SensorNumber"
                                                    << "12345"
                                                    << "123";
    QTest::newRow("ch. 2 precision: one character") << "Channal2Precision"
                                                    << "x27"
                                                    << "2";
    QTest::newRow("ch. 2 averaging: point and blank") << "Channal2Averaging"
                                                      << "1. 5"
                                                      << "15";
    QTest::newRow("ch. 1 number: the field's own rules") << "Channal1SensorNumber"
                                                         << "-1a2"
                                                         << "-12";
  }
  void KeyFilter() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    // The field is found by its full object name in the whole window; it is cleared so that only
    // the typed characters count. keyClicks sends real key events through the filter.
    auto* edit = window->findChild<TSpinEdit*>(field);
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, typed);
    QTEST(edit->text(), "text");
  }

  void KeyFilterPassesEditingKeys() {
    auto* edit = Field<TSpinEdit>(Editor(2), "Channal#Averaging");
    edit->setText("45");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("4"));
    // NumberKeyPress changes the key in place: the control codes listed here and the ASCII digits
    // pass unchanged.
    for (char16_t code : {u'\x03', u'\x08', u'\x16', u'\x7f', u'0', u'9'}) {
      QChar key(code);
      TChannelEditor::NumberKeyPress(key);
      QCOMPARE(key.unicode(), code);
    }
    // Signs, separators, letters, carriage return, code 1 and a digit from another script are all
    // turned to null.
    for (char16_t code : {u'-', u'+', u'.', u',', u'a', u'\r', u'\x01', u'٣'}) {
      QChar key(code);
      TChannelEditor::NumberKeyPress(key);
      QVERIFY(key.isNull());
    }
  }

  // The defaults act on the front page only; R0 keeps its value.
  void DefaultsOfTheFrontPage() {
    // Both pages are first filled with values that differ from every default, so that a reset
    // shows and so that the untouched page can be compared unchanged.
    for (int channel : {1, 2}) {
      TChannelEditor* e = Editor(channel);
      e->SetSensor(16);
      e->SetUserSensorType(1);
      Field<TSpinEdit>(e, "Channal#SensorNumber")->setText("7");
      Field<TSpinEdit>(e, "Channal#Precision")->setText("0");
      Field<TSpinEdit>(e, "Channal#Averaging")->setText("20");
      Field<TSpinEdit>(e, "UserSensorR0#")->setText("50.000");
      e->SetDirectPower(4);
      e->SetInversePower(3);
      SetRows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#"), "d");
      SetRows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#"), "i");
      Field<TSpinEdit>(e, "UserDirectRangeLeft#")->setText("-5");
      Field<TSpinEdit>(e, "UserInverseRangeRight#")->setText("60");
    }
    const QStringList first = Snapshot(Editor(1));
    // Page index 1 of the "Channal" tabs is channel 2's page, and the defaults button acts only on
    // the page in front.
    Control<QTabWidget>(window->Configuration, "Channal")->setCurrentIndex(1);
    Control<QPushButton>(window->Configuration, "SetDefaultChannalConfiguration")->click();

    TChannelEditor* e = Editor(2);
    QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), 18);
    QVERIFY(Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    QCOMPARE(Field<TSpinEdit>(e, "Channal#SensorNumber")->text(), QStringLiteral("0"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Precision")->text(), QStringLiteral("3"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Averaging")->text(), QStringLiteral("1"));
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), 0);
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectPolinomialPower#")->text(), QStringLiteral("1"));
    QCOMPARE(Field<TSpinEdit>(e, "UserInversePolinomialPower#")->text(), QStringLiteral("1"));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")), QStringList({"0=0", "1=0"}));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")), QStringList({"0=0", "1=0"}));
    // The ranges are checked as numbers, so that the way zero is written does not matter.
    for (const TSpinEdit* range :
         {Field<TSpinEdit>(e, "UserDirectRangeLeft#"), Field<TSpinEdit>(e, "UserDirectRangeRight#"),
          Field<TSpinEdit>(e, "UserInverseRangeLeft#"), Field<TSpinEdit>(e, "UserInverseRangeRight#")}) {
      QVERIFY(range->HasNumber());
      QCOMPARE(range->FloatValue(), 0.0);
    }
    QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->text(), QStringLiteral("50.000"));
    QCOMPARE(Snapshot(Editor(1)), first);
    // Choosing the user sensor again lays the page out for the type shown.
    e->SetSensor(16);
    // The defaults set type 0 while the group was hidden; choosing the user sensor lays the group
    // out for that type, showing R0 and hiding the inverse group.
    QVERIFY(Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden());
    QVERIFY(!Field<TSpinEdit>(e, "UserSensorR0#")->isHidden());
  }

  void SettingsFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath("VKS4250ARM.ini");
    {
      TIniFile ini(file);
      const QString c = "Configuration";
      for (const auto& [key, value] :
           std::initializer_list<std::pair<const char*, const char*>>{{"Sensor2", "16"},
                                                                      {"Averaging2", "25"},
                                                                      {"Precision2", "2"},
                                                                      {"SensorNumber2", "200"},
                                                                      {"UserSensorType2", "1"},
                                                                      {"UDPP2", "3"},
                                                                      {"UIPP2", "2"},
                                                                      {"UDRL2", "-10.5"},
                                                                      {"UDRR2", "50"},
                                                                      {"UIRL2", "-200"},
                                                                      {"UIRR2", "1300"},
                                                                      {"UDPC20", "0.5"},
                                                                      {"UDPC21", "25.08"},
                                                                      {"UDPC22", "-1E-4"},
                                                                      {"UDPC23", "3"},
                                                                      {"UDPC24", "stale"},
                                                                      {"UIPC20", "1"},
                                                                      {"UIPC21", "2"},
                                                                      {"UIPC22", "3"}})
        ini.WriteString(c, key, value);
      // The file is written out before the block closes, and only then read back.
      QVERIFY(ini.UpdateFile());
    }
    const TIniFile in(file);
    // Channel 1 is moved off its default first, so that reading a file without any of its keys
    // visibly restores sensor 18, precision 3 and range 0.
    Editor(1)->SetSensor(5);
    Editor(1)->ReadSettings(in);
    Editor(2)->ReadSettings(in);
    // Missing keys give the defaults.
    TChannelEditor* first = Editor(1);
    QCOMPARE(Field<QComboBox>(first, "Channal#Sensor")->currentIndex(), 18);
    QCOMPARE(Field<TSpinEdit>(first, "Channal#Precision")->text(), QStringLiteral("3"));
    QCOMPARE(Field<TSpinEdit>(first, "UserDirectRangeLeft#")->text(), QStringLiteral("0"));
    // The rules ran: the group shows for ТП, the rows follow the degrees.
    TChannelEditor* e = Editor(2);
    QVERIFY(!Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    QVERIFY(!Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden());
    QCOMPARE(Field<TSpinEdit>(e, "Channal#SensorNumber")->text(), QStringLiteral("200"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Averaging")->text(), QStringLiteral("25"));
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectRangeLeft#")->text(), QStringLiteral("-10.5"));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")),
             QStringList({"0=0.5", "1=25.08", "2=-1E-4", "3=3"}));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")),
             QStringList({"0=1", "1=2", "2=3"}));

    TIniFile out(dir.filePath("out.ini"));
    e->WriteSettings(out);
    QStringList keys = out.ReadSection("Configuration");
    // UDPC24 is missing because degree 3 (UDPP2) gives only rows 0 to 3, so the stale key is
    // neither read nor written back. The order expected is the order the editor writes.
    QCOMPARE(keys, QStringList({"Sensor2", "Averaging2", "Precision2", "SensorNumber2", "UserSensorType2", "UDPP2",
                                "UIPP2", "UDRL2", "UDRR2", "UIRL2", "UIRR2", "UDPC20", "UDPC21", "UDPC22", "UDPC23",
                                "UIPC20", "UIPC21", "UIPC22"}));
    // The values come back exactly as written, e.g. "-1E-4" is not reformatted.
    for (const QString& key : keys)
      QCOMPARE(out.ReadString("Configuration", key, "?"), in.ReadString("Configuration", key, "!"));
  }

  // Every stored field marks the project modified when it changes; R0,
  // which no file stores, does not.
  void ChangesMarkTheProject() {
    TChannelEditor* e = Editor(2);
    // The order matters: "inverse rows" runs the exit after "inverse power" has typed 3, so the
    // rows actually change and mark the project.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"sensor", [e] { Field<QComboBox>(e, "Channal#Sensor")->setCurrentIndex(3); }},
        {"number", [e] { Field<TSpinEdit>(e, "Channal#SensorNumber")->setText("9"); }},
        {"precision", [e] { Field<TSpinEdit>(e, "Channal#Precision")->setText("2"); }},
        {"averaging", [e] { Field<TSpinEdit>(e, "Channal#Averaging")->setText("9"); }},
        {"type", [e] { Field<QComboBox>(e, "UserSensorType#")->setCurrentIndex(1); }},
        {"direct power", [e] { e->SetDirectPower(2); }},
        {"direct from", [e] { Field<TSpinEdit>(e, "UserDirectRangeLeft#")->setText("1"); }},
        {"direct to", [e] { Field<TSpinEdit>(e, "UserDirectRangeRight#")->setText("2"); }},
        {"direct value", [e] { Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->SetValue(0, "4"); }},
        {"inverse power", [e] { Field<TSpinEdit>(e, "UserInversePolinomialPower#")->setText("3"); }},
        {"inverse rows", [e] { e->UserInversePolinomialPowerExit(); }},
        {"inverse from", [e] { Field<TSpinEdit>(e, "UserInverseRangeLeft#")->setText("1"); }},
        {"inverse to", [e] { Field<TSpinEdit>(e, "UserInverseRangeRight#")->setText("2"); }},
        {"inverse value", [e] { Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")->SetValue(1, "5"); }},
    };
    for (const auto& [name, change] : changes) {
      // The mark is a shared shell flag, cleared before each change so that only that change can
      // set it.
      Shell().ProjectModified = false;
      change();
      QVERIFY2(Shell().ProjectModified, name);
    }
    Shell().ProjectModified = false;
    // R0 is stored in no file, so changing it leaves the mark clear.
    Field<TSpinEdit>(e, "UserSensorR0#")->setText("12.000");
    QVERIFY(!Shell().ProjectModified);
  }

  // A coefficient is typed with "." whatever the keyboard's separator.
  void CoefficientTyping() {
    TCoefficientGrid* grid = Field<TCoefficientGrid>(Editor(1), "UserDirectPolinomialCoefficients#");
    // The editor is opened on row 1 of the value column; the QLineEdit it creates is a child of
    // the grid.
    grid->setCurrentCell(1, 1);
    grid->editItem(grid->item(1, 1));
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->clear();
    // The comma becomes a point and the letter is dropped, which gives "-1.5".
    QTest::keyClicks(editor, "-1,5x");
    QCOMPARE(editor->text(), QStringLiteral("-1.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on its next turn of the event loop.
    QTRY_COMPARE(grid->Value(1), QStringLiteral("-1.5"));
  }
};

// Creates the application and runs each private slot in turn, with init before it and cleanup
// after it.
QTEST_MAIN(ChannelEditorTest)
#include "config_channel_editor_test.moc"
