// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a screen reader or a test robot sees it: the
// accessibility tree of every page, walked from the window's interface.
// Names of controls, buttons told apart on each page, the calibration tab
// sets as page tabs chosen through their handler, the number fields' values
// and ranges, the date and time pickers' values, and no hidden control
// without a name; the splash window after start-up.
#include <QAccessible>
#include <QDateEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <functional>

#include "config/channel_editor.h"
#include "config/configuration_page.h"
#include "config/date_time_group.h"
#include "config/settings_group.h"
#include "measure/calibration_page.h"
#include "measure/tab_set.h"
#include "platform/spin_edit.h"
#include "shell/loader_window.h"
#include "controls.h"
#include "window_fixture.h"

namespace {

using Role = QAccessible::Role;

// Parts of a control rather than controls: table cells and headers, list
// and menu items, and what only shows text or draws.
bool IsItem(Role role) {
  for (Role item : {QAccessible::Cell, QAccessible::Row, QAccessible::RowHeader, QAccessible::ColumnHeader,
                    QAccessible::ListItem, QAccessible::TreeItem, QAccessible::MenuItem, QAccessible::Separator,
                    QAccessible::StaticText, QAccessible::Graphic})
    if (role == item) return true;
  return false;
}

// What a user operates: buttons of every kind, fields, lists, tabs, tables.
bool IsControl(Role role) {
  for (Role control : {QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ButtonMenu,
                       QAccessible::ButtonDropDown, QAccessible::ComboBox, QAccessible::EditableText,
                       QAccessible::SpinBox, QAccessible::Slider, QAccessible::Dial, QAccessible::PageTab,
                       QAccessible::Table, QAccessible::List, QAccessible::Tree, QAccessible::ScrollBar})
    if (role == control) return true;
  return false;
}

bool IsButton(Role role) {
  return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
         role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
}

QString Name(QAccessibleInterface* iface) { return iface->text(QAccessible::Name).trimmed(); }

// Where an offender is: its object's name, else its class, and its role.
QString Where(QAccessibleInterface* iface) {
  const QObject* o = iface->object();
  const QString who = !o ? QStringLiteral("?") : !o->objectName().isEmpty() ? o->objectName()
                                                                            : o->metaObject()->className();
  return QStringLiteral("%1 (role 0x%2)").arg(who).arg(int(iface->role()), 0, 16);
}

// Every interface below `root` with its parent, depth first. A drop-down
// list's popup belongs to its combo box and shows with it, so the combo
// box stands for it and it is not walked.
void Walk(QAccessibleInterface* root,
          const std::function<void(QAccessibleInterface*, QAccessibleInterface*)>& visit) {
  if (root->role() == QAccessible::ComboBox) return;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (!child) continue;
    visit(child, root);
    Walk(child, visit);
  }
}

QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT
  TWindowFixture f;
  std::unique_ptr<TLoaderWindow> loader;

  TMainWindow* Window() { return f.window.get(); }
  void ShowPage(int index) {
    Window()->Pages->setCurrentIndex(index);
    QCoreApplication::processEvents();
  }

 private slots:
  // The window comes up as the program brings it up: shown, the start-up
  // behind the splash window.
  void init() {
    f.SetUp(false);
    loader = std::make_unique<TLoaderWindow>();
    Window()->SetForms(loader.get(), nullptr, f.preferences.get());
    Window()->show();
    QTRY_VERIFY_WITH_TIMEOUT(Window()->Started(), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(Window()));
    f.simulator().ClearRequests();
    f.dialogs.Clear();
  }
  void cleanup() {
    f.TearDown();
    loader.reset();
  }

  // Every control that takes the focus has a name, on every page and on both
  // channel pages with their user sensors showing. A widget that hands its
  // focus to another (a tab widget to its tab bar) is not a stop itself.
  void FocusableControlsHaveNames() {
    TConfigurationPage* config = Window()->Configuration;
    auto* channel1 = Control<TChannelEditor>(config, "TabSheet1");
    auto* channel2 = Control<TChannelEditor>(config, "TabSheet2");
    channel1->SetSensor(16);
    channel1->SetUserSensorType(1);
    channel2->SetSensor(16);
    channel2->SetUserSensorType(0);
    QStringList unnamed;
    int checked = 0;
    const auto check = [&] {
      Walk(Of(Window()), [&](QAccessibleInterface* iface, QAccessibleInterface*) {
        const QAccessible::State state = iface->state();
        if (!state.focusable || state.invisible || state.disabled || IsItem(iface->role())) return;
        if (auto* w = qobject_cast<QWidget*>(iface->object()); w && w->focusProxy()) return;
        ++checked;
        if (Name(iface).isEmpty()) unnamed << Where(iface);
      });
    };
    for (int page = 0; page < Window()->Pages->count(); ++page) {
      ShowPage(page);
      check();
    }
    ShowPage(3);
    Control<QTabWidget>(config, "Channal")->setCurrentIndex(1);
    check();
    unnamed.removeDuplicates();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QVERIFY(checked > 100);
  }

  // Buttons that share a caption say what they act on; no two buttons of a
  // page share a name, hidden ones included.
  void ButtonNamesAreUniqueOnEachPage() {
    for (int page = 0; page < Window()->Pages->count(); ++page) {
      QMap<QString, QStringList> buttons;
      Walk(Of(Window()->Pages->widget(page)), [&](QAccessibleInterface* iface, QAccessibleInterface*) {
        if (IsButton(iface->role())) buttons[Name(iface)] << Where(iface);
      });
      QVERIFY(!buttons.isEmpty());
      for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        QVERIFY2(it.value().size() == 1 && !it.key().isEmpty(),
                 qPrintable(QStringLiteral("page %1: \"%2\": %3").arg(page).arg(it.key(), it.value().join(", "))));
    }
    // The captions stay; the names tell the buttons apart.
    const auto button = [this](const char* name) { return Window()->findChild<QPushButton*>(name); };
    QCOMPARE(button("ReadConf")->text(), QStringLiteral("   Считать"));
    QCOMPARE(Name(Of(button("ReadConf"))), QStringLiteral("Считать настройки прибора"));
    QCOMPARE(button("WriteDT")->text(), QStringLiteral("   Записать"));
    QCOMPARE(Name(Of(button("WriteDT"))), QStringLiteral("Записать дату и время"));
    QCOMPARE(button("ACh2Def")->text(), QStringLiteral("По умолчанию"));
    QCOMPARE(button("ACh2Def")->toolTip(), QStringLiteral("Записать в прибор значения по умолчанию"));
  }

  // The hints the pages are documented with, which screen readers give as
  // descriptions; channel 2's T1 reading button is documented without one.
  void DocumentedHints_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    for (const char* n : {"1", "2"}) {
      const QString ch = QString::fromLatin1(n);
      QTest::addRow("CMSampleValue%s", n) << "CMSampleValue" + ch << "Введите истинное значение измеряемой величины";
      QTest::addRow("CMMeasuredValue%s", n)
          << "CMMeasuredValue" + ch << "Введите измеренное прибором значекние или нажмите кнопку \"Считать\"";
      QTest::addRow("CMCalibFactor%s", n)
          << "CMCalibFactor" + ch << "Нажмите кнопку записать, чтобы записать этот коэффициент";
      QTest::addRow("CMRead%s", n) << "CMRead" + ch << "Считать измеренное прибором значение";
      QTest::addRow("CMWrite%s", n) << "CMWrite" + ch << "Записать в прибор калибровочный коэффициент";
      QTest::addRow("ACh%sT1Write", n) << "ACh" + ch + "T1Write" << "Подстроить прибор";
      QTest::addRow("ACh%sT2Write", n) << "ACh" + ch + "T2Write" << "Подстроить прибор";
      QTest::addRow("ACh%sT2Read", n) << "ACh" + ch + "T2Read" << "Считать измеренное прибором значение";
      QTest::addRow("ACh%sDef", n) << "ACh" + ch + "Def" << "Записать в прибор значения по умолчанию";
      QTest::addRow("UserDirectPolinomialCoefficients%s", n)
          << "UserDirectPolinomialCoefficients" + ch << "Значения коэффициентов полинома";
    }
    QTest::newRow("ACh1T1Read") << "ACh1T1Read" << "Считать измеренное прибором значение";
    QTest::newRow("ACh2T1Read") << "ACh2T1Read" << "";
    QTest::newRow("WriteSystemDT") << "WriteSystemDT"
                                   << "Записать в прибор текущие дату и время, установленные в Вашей системе";
    QTest::newRow("UserObjectsNames") << "UserObjectsNames" << "Названия пользовательских объектов";
    QTest::newRow("ChannalPreferenses") << "ChannalPreferenses" << "Выберите ранее сохранённую настройку для загрузки";
  }
  void DocumentedHints() {
    QFETCH(QString, control);
    QFETCH(QString, hint);
    auto* widget = Window()->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->toolTip(), hint);
    if (!hint.isEmpty()) QCOMPARE(Of(widget)->text(QAccessible::Description), hint);
  }

  // A calibration tab is a page tab in a page tab list, and every way of
  // choosing it, the accessibility action too, runs the tab's handler: the
  // class is read, the instrument switched to measuring, the fields enabled.
  void TabSetsArePageTabsChosenThroughTheHandler_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("keyboard") << "keyboard";
    QTest::newRow("accessibility action") << "action";
  }
  void TabSetsArePageTabsChosenThroughTheHandler() {
    QFETCH(QString, way);
    ShowPage(1);
    auto config = f.simulator().Channel(1);
    config.sensorClass = 1;  // resistance, the kind of tab 1
    QVERIFY(f.simulator().SetChannel(1, config));
    TTabSet* tabs = Control<TTabSet>(Window()->Calibration, "CMeasurementTabs1");
    QAbstractButton* tab = tabs->Tab(TCalibrationPage::kResistanceTab);
    QAccessibleInterface* iface = Of(tab);
    QCOMPARE(iface->role(), QAccessible::PageTab);
    QCOMPARE(iface->parent()->role(), QAccessible::PageTabList);
    QCOMPARE(Name(iface), QStringLiteral("Сопротивление (Ом)"));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    QVERIFY(!iface->state().selected);
    QVERIFY(!iface->state().checkable);

    QSignalSpy picked(tabs, &TTabSet::Picked);
    if (way == "mouse") {
      QTest::mouseClick(tab, Qt::LeftButton);
    } else if (way == "keyboard") {
      tab->setFocus();
      QTest::keyClick(tab, Qt::Key_Space);
    } else {
      // The action answers at once; the choice follows on the event loop.
      actions->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_COMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toInt(), int(TCalibrationPage::kResistanceTab));
    QCOMPARE(picked.at(0).at(1).toInt(), -1);
    QCOMPARE(tabs->TabIndex(), int(TCalibrationPage::kResistanceTab));
    QVERIFY(iface->state().selected);
    QVERIFY(!Of(tabs->Tab(TCalibrationPage::kVoltageTab))->state().selected);
    QVERIFY2(f.Requests().contains("10:2;4;1"), qPrintable(f.Requests().join(' ')));
    QVERIFY(f.Requests().contains("11:263;0;1;20"));
    QVERIFY(Control<TSpinEdit>(Window()->Calibration, "CMSampleValue1")->isEnabled());
    QVERIFY2(f.dialogs.Messages().isEmpty(), qPrintable(f.Boxes().join('\n')));
  }

  // Every number field is a spin box with the value, minimum, maximum and
  // step it shows and keeps, and its text.
  void SpinEditsGiveTheirValueAndRange() {
    const auto fields = Window()->findChildren<TSpinEdit*>();
    QVERIFY(fields.size() >= 36);
    for (TSpinEdit* field : fields) {
      QAccessibleInterface* iface = Of(field);
      const QByteArray name = field->objectName().toUtf8();
      QVERIFY2(iface->role() == QAccessible::SpinBox, name);
      QAccessibleValueInterface* value = iface->valueInterface();
      QVERIFY2(value, name);
      QVERIFY2(field->HasNumber(), name);
      QVERIFY2(value->currentValue().toDouble() == field->FloatValue(), name);
      QVERIFY2(value->minimumValue().toDouble() == field->Minimum(), name);
      QVERIFY2(value->maximumValue().toDouble() == field->Maximum(), name);
      QVERIFY2(value->minimumStepSize().toDouble() == field->Increment(), name);
      QCOMPARE(iface->text(QAccessible::Value), field->text());
      QAccessibleTextInterface* text = iface->textInterface();
      QVERIFY2(text, name);
      QCOMPARE(text->text(0, text->characterCount()), field->text());
      // The step buttons inside are the actions, not objects of their own.
      QCOMPARE(iface->childCount(), 0);
    }
  }

  // Setting a value through the interface keeps the field's rules: the
  // range, its mode's form, a read-only or disabled field left alone; an
  // empty field has no value; a text the field would not take is refused.
  void SpinEditValuesSetThroughTheInterface_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("within the range") << "ArchivationPeriod" << QVariant(12) << "12";
    QTest::newRow("above the maximum") << "DeviceNumber" << QVariant(70000) << "65535";
    QTest::newRow("below the minimum") << "Channal1Averaging" << QVariant(-4) << "1";
    QTest::newRow("rounded in an integer field") << "Channal1Precision" << QVariant(1.6) << "2";
    QTest::newRow("a float field's decimals") << "UserDirectRangeLeft1" << QVariant(12.5) << "12.5000";
    QTest::newRow("a text that is a number") << "DeviceNumber" << QVariant("250") << "250";
    QTest::newRow("not a number") << "DeviceNumber" << QVariant("много") << "1";
    QTest::newRow("read-only") << "ACh1T1MeasuredValue" << QVariant(5) << "0.000000";
    QTest::newRow("disabled") << "CMSampleValue1" << QVariant(5) << "0.000000";
  }
  void SpinEditValuesSetThroughTheInterface() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    auto* edit = Window()->findChild<TSpinEdit*>(field);
    QVERIFY(edit);
    edit->SetValue(1);
    if (field == "ACh1T1MeasuredValue" || field == "CMSampleValue1") edit->setText("0.000000");
    Of(edit)->valueInterface()->setCurrentValue(value);
    QTEST(edit->text(), "text");
  }

  void SpinEditStepsAndEditing() {
    auto* averaging = Control<TSpinEdit>(Window()->Configuration, "Channal1Averaging");
    QAccessibleInterface* iface = Of(averaging);
    averaging->SetValue(99);
    iface->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(averaging->text(), QStringLiteral("100"));
    iface->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(averaging->text(), QStringLiteral("100"));
    iface->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(averaging->text(), QStringLiteral("99"));
    // Editing the text: digits go in, letters do not; channel 2's fields keep
    // their length limit.
    iface->editableTextInterface()->insertText(2, QStringLiteral("a"));
    QCOMPARE(averaging->text(), QStringLiteral("99"));
    iface->editableTextInterface()->replaceText(0, 2, QStringLiteral("42"));
    QCOMPARE(averaging->text(), QStringLiteral("42"));
    auto* precision = Control<TSpinEdit>(Window()->Configuration, "Channal2Precision");
    Of(precision)->editableTextInterface()->insertText(1, QStringLiteral("1"));
    QCOMPARE(precision->text(), QStringLiteral("3"));
    averaging->clear();
    QVERIFY(!iface->valueInterface()->currentValue().isValid());
    // A read-only field offers no steps.
    QAccessibleInterface* measured = Of(Window()->findChild<TSpinEdit*>("ACh1T1MeasuredValue"));
    QVERIFY(!measured->actionInterface()->actionNames().contains(QAccessibleActionInterface::increaseAction()));
  }

  // The pickers' value is the text they show, not a number read as 0.
  void DateAndTimePickersGiveWhatTheyShow() {
    auto* date = Control<QDateEdit>(Window()->Configuration, "DatePicker");
    auto* time = Control<QTimeEdit>(Window()->Configuration, "TimePicker");
    date->setDate(QDate(2024, 5, 9));
    time->setTime(QTime(14, 7, 30));
    QCOMPARE(date->text(), QStringLiteral("9 мая 2024 г."));
    for (QAbstractSpinBox* picker : {static_cast<QAbstractSpinBox*>(date), static_cast<QAbstractSpinBox*>(time)}) {
      QAccessibleInterface* iface = Of(picker);
      QCOMPARE(iface->role(), QAccessible::SpinBox);
      QCOMPARE(iface->text(QAccessible::Value), picker->text());
      QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), picker->text());
      // No numeric value that would read 0 for a date.
      QAccessibleValueInterface* value = iface->valueInterface();
      QVERIFY(!value || value->currentValue().toString() == picker->text());
      QVERIFY(!Name(iface).isEmpty());
    }
    QCOMPARE(Of(time)->text(QAccessible::Value), QStringLiteral("14:07:30"));
    // The step actions move the picker as its arrows do.
    date->setCurrentSection(QDateTimeEdit::DaySection);
    Of(date)->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(date->date(), QDate(2024, 5, 10));
    QCOMPARE(Of(date)->text(QAccessible::Value), QStringLiteral("10 мая 2024 г."));
    // A typed whole date is taken, anything else leaves the date alone.
    QAccessibleEditableTextInterface* edit = Of(time)->editableTextInterface();
    edit->replaceText(0, 8, QStringLiteral("09:15:00"));
    QCOMPARE(time->time(), QTime(9, 15, 0));
    edit->replaceText(0, 8, QStringLiteral("99:99:99"));
    QCOMPARE(time->time(), QTime(9, 15, 0));
  }

  // Nothing hidden stays in the tree without a name: the toolbar's button
  // for what does not fit is a named button, hidden while all fits.
  void NoHiddenControlWithoutAName() {
    QStringList unnamed;
    Walk(Of(Window()), [&](QAccessibleInterface* iface, QAccessibleInterface*) {
      if (iface->state().invisible && IsControl(iface->role()) && Name(iface).isEmpty()) unnamed << Where(iface);
    });
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    auto* extension = Window()->ToolBar->findChild<QAbstractButton*>("qt_toolbar_ext_button");
    QVERIFY(extension);
    QAccessibleInterface* iface = Of(extension);
    QCOMPARE(iface->role(), QAccessible::ButtonMenu);
    QCOMPARE(Name(iface), QStringLiteral("Другие кнопки панели инструментов"));
  }

  // The splash window leaves the tree once the start-up is over.
  void SplashLeavesTheTreeAfterStartUp() {
    QVERIFY(!loader->isVisible());
    QStringList windows;
    QAccessibleInterface* application = Of(qApp);
    for (int i = 0; i < application->childCount(); ++i)
      if (QAccessibleInterface* window = application->child(i)) windows << Where(window);
    QVERIFY(windows.contains(Where(Of(Window()))));
    // Its native window goes with it, and with that its place in the tree.
    QVERIFY2(!windows.contains(Where(Of(loader.get()))), qPrintable(windows.join(", ")));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
