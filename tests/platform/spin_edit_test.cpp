// SPDX-License-Identifier: GPL-3.0-or-later
// The spin edit: its range, "." in typing and display under a Russian
// locale, its text kept exactly as set or left, its label as buddy.
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <clocale>

#include "spin_edit.h"

Q_DECLARE_METATYPE(TSpinMode)

namespace {

class SpinEditTest : public QObject {
  Q_OBJECT

  QLocale previous_;

 private slots:
  void initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_ALL, "ru_RU.UTF-8");  // when installed; Qt's default alone is Russian otherwise
  }
  void cleanupTestCase() {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(previous_);
  }

  // Values set by the program: clamped to the range, shown with "." and the
  // field's decimals; steps stay inside the range.
  void valuesAndSteps_data() {
    QTest::addColumn<TSpinMode>("mode");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("afterSteps");
    QTest::newRow("degree above the range") << TSpinMode::Integer << 1.0 << 11.0 << 0 << 15.0 << "11" << -3 << "8";
    QTest::newRow("degree below the range") << TSpinMode::Integer << 1.0 << 11.0 << 0 << -4.0 << "1" << -1 << "1";
    QTest::newRow("device number") << TSpinMode::Integer << 1.0 << 65535.0 << 0 << 65535.0 << "65535" << 1
                                   << "65535";
    QTest::newRow("no limits") << TSpinMode::Integer << 0.0 << 0.0 << 0 << -70000.0 << "-70000" << 2 << "-69998";
    QTest::newRow("measured value") << TSpinMode::Float << -999.0 << 9999.0 << 6 << 99.5 << "99.500000" << 1
                                    << "100.500000";
    QTest::newRow("range field") << TSpinMode::Float << -999.0 << 9999.0 << 4 << -1000.25 << "-999.0000" << 1
                                 << "-998.0000";
    QTest::newRow("R0 rounded to its decimals") << TSpinMode::Float << 0.001 << 9999.0 << 3 << 100.0004
                                                << "100.000" << 10000 << "9999.000";
  }
  void valuesAndSteps() {
    QFETCH(TSpinMode, mode);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, precision);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(int, steps);
    QFETCH(QString, afterSteps);
    TSpinEdit spin(mode);
    spin.SetRange(minimum, maximum);
    spin.SetPrecision(precision);
    spin.SetFloatValue(value);
    QCOMPARE(spin.text(), shown);
    spin.StepBy(steps);
    QCOMPARE(spin.text(), afterSteps);
  }

  // Typing under a Russian locale: "," becomes ".", letters and a second
  // point are refused; the value reads with "."; Up/Down step.
  void typingUnderRussianLocale_data() {
    QTest::addColumn<TSpinMode>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("comma typed") << TSpinMode::Float << "12,5" << "12.5" << 12.5;
    QTest::newRow("letters and a second point") << TSpinMode::Float << "-1a.2.5" << "-1.25" << -1.25;
    QTest::newRow("integer refuses the point") << TSpinMode::Integer << "3.7x" << "37" << 37.0;
    QTest::newRow("only a sign reads 0") << TSpinMode::Float << "-" << "-" << 0.0;
  }
  void typingUnderRussianLocale() {
    QFETCH(TSpinMode, mode);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(double, value);
    TSpinEdit spin(mode);
    spin.SetRange(-999, 9999);
    spin.clear();
    QTest::keyClicks(&spin, typed);
    QCOMPARE(spin.text(), text);
    QCOMPARE(spin.FloatValue(), value);
    QCOMPARE(spin.HasNumber(), text != "-");
  }

  // The text is the program's: a 15-digit factor in a 6-decimal field is
  // kept; an emptied field stays empty when left; a number out of range is
  // set to the limit when left; Changed follows every change of the text.
  void textKeptAndExitRule() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* factor = new TSpinEdit(TSpinMode::Float);
    auto* degree = new TSpinEdit(TSpinMode::Integer);
    layout->addWidget(factor);
    layout->addWidget(degree);
    factor->SetRange(-999, 9999);
    factor->SetPrecision(6);
    degree->SetRange(1, 11);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    degree->setFocus(Qt::TabFocusReason);

    QSignalSpy changed(factor, &TSpinEdit::Changed);
    QSignalSpy entered(factor, &TSpinEdit::Entered);
    QSignalSpy exited(factor, &TSpinEdit::Exited);
    factor->setText("1.00502512562814");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(factor->FloatValue(), 1.00502512562814);

    factor->setFocus(Qt::TabFocusReason);
    QCOMPARE(entered.size(), 1);
    factor->clear();
    degree->setFocus(Qt::TabFocusReason);
    QCOMPARE(exited.size(), 1);
    QCOMPARE(factor->text(), QString());
    QCOMPARE(factor->Value(), 0);

    degree->clear();
    QTest::keyClicks(degree, "15");
    factor->setFocus(Qt::TabFocusReason);
    QCOMPARE(degree->text(), QString("11"));

    // Switching windows is no leaving of the field.
    factor->setText("20000");
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(factor, &away);
    QCOMPARE(factor->text(), QString("20000"));
    QCOMPARE(exited.size(), 1);
  }

  void readOnlyAndKeyFilter() {
    TSpinEdit spin(TSpinMode::Integer);
    spin.SetRange(0, 255);
    spin.SetValue(7);
    spin.setReadOnly(true);
    QTest::keyClick(&spin, Qt::Key_Up);
    spin.StepBy(1);
    QCOMPARE(spin.text(), QString("7"));

    // A filter that passes digits and control codes only, as channel 2's fields use.
    TSpinEdit filtered(TSpinMode::Integer);
    filtered.SetRange(0, 255);
    filtered.setMaxLength(3);
    filtered.SetKeyPress([](QChar& key) {
      if (!key.isDigit() && key.unicode() >= 32) key = QChar();
    });
    filtered.clear();
    QTest::keyClicks(&filtered, "-1a2+34");
    QCOMPARE(filtered.text(), QString("123"));
    QTest::keyClick(&filtered, Qt::Key_Backspace);
    QCOMPARE(filtered.text(), QString("12"));
    QTest::keyClick(&filtered, Qt::Key_Up);
    QCOMPARE(filtered.text(), QString("13"));
  }

  // The label is the field's buddy, gives it its accessible name, is named
  // after it, and hides with it.
  void labelIsBuddy() {
    QWidget window;
    auto* spin = new TSpinEdit(TSpinMode::Float, &window);
    QLabel* label = spin->SetLabel("Ro, Ом:", TLabelPosition::Above);
    spin->setObjectName("UserSensorR01");
    auto* layout = new QVBoxLayout(&window);
    QBoxLayout* pair = spin->MakeLabeledLayout();
    layout->addLayout(pair);
    window.show();
    QCOMPARE(label->buddy(), spin);
    QCOMPARE(label->objectName(), QString("UserSensorR01Label"));
    QCOMPARE(pair->direction(), QBoxLayout::TopToBottom);
    QCOMPARE(pair->itemAt(0)->widget(), label);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(spin);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QString("Ro, Ом:"));
    spin->hide();
    QVERIFY(label->isHidden());
    spin->show();
    QVERIFY(label->isVisible());
    spin->setEnabled(false);
    QVERIFY(!label->isEnabled());
  }
};

}  // namespace

QTEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
