// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts for answers and result codes, the packed decimals and
// the number format.
#include <QTest>

#include "instrument/error_texts.h"
#include "instrument/protocol.h"
#include "instrument/number_format.h"

// Checks the program's fixed texts for instrument answers, exchange result codes and message
// boxes, the packed-decimal byte conversions, the splitting of the port list, and the parsing and
// general formatting of numbers. Each `_data` slot builds named rows that its matching test slot
// fetches with QFETCH and checks one at a time. GeneralFormat also parses each expected text back
// and requires the same single-precision value, tying FormatNumber and ParseNumber together.
class TextsTest : public QObject {
  Q_OBJECT

 private slots:
  void DeviceErrorText_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("numberCheckOff");
    QTest::addColumn<QString>("text");
    const QString failure = QStringLiteral("Сбой системы: значение вне допустимых пределов");
    // Answers starting with "$" are looked up as device codes; "$01", "$13" and a bare "$" fall to
    // the unknown-error text.
    QTest::newRow("$0") << "$0" << false << "Нет ошибок";
    QTest::newRow("$5") << "$5" << false << "Адрес больше допустимого";
    QTest::newRow("$52") << "$52" << false << "Неверная единица измерения";
    QTest::newRow("$01") << "$01" << false << "Неизвестная ошибка";
    QTest::newRow("$13") << "$13" << false << "Неизвестная ошибка";
    QTest::newRow("$") << "$" << false << "Неизвестная ошибка";
    QTest::newRow("empty") << "" << true << "Пустое сообщение";
    // Numbers up to 9999.9 pass, while 10000 and -10000 already give the failure text.
    QTest::newRow("9999.9") << "9999.9" << false << "";
    QTest::newRow("10000") << "10000" << false << failure;
    QTest::newRow("-10000") << "-10000" << false << failure;
    QTest::newRow("-9999.99") << "-9999.99" << false << "";
    QTest::newRow("comma") << "12,5" << false << "";
    // The flag turns the range check off, so the same 1E20 that fails two rows below gives no text
    // here.
    QTest::newRow("1E20 off") << "1E20" << true << "";
    QTest::newRow("1E20") << "1E20" << false << failure;
    QTest::newRow("hex block") << "0A1B" << true << "";
    // Text that is neither a code nor a number gives no error text.
    QTest::newRow("text") << "XXX" << false << "";
  }
  void DeviceErrorText() {
    QFETCH(QString, answer);
    QFETCH(bool, numberCheckOff);
    QFETCH(QString, text);
    // The leading :: calls the free function rather than this slot of the same name.
    QCOMPARE(::DeviceErrorText(answer, numberCheckOff), text);
  }

  void ExchangeErrorTexts() {
    QCOMPARE(ExchangeErrorText(-23), QStringLiteral("Совсем неизвестная ошибка"));
    QCOMPARE(ExchangeErrorText(-101), QStringLiteral("Ответил другой прибор"));
    QCOMPARE(ExchangeErrorText(-18), QStringLiteral("Команда не воспринимается прибором"));
    QCOMPARE(ExchangeErrorText(-99), QStringLiteral("Ошибка DLL - Handle не определен"));
  }

  // Each box text puts the code in parentheses and the detail after a carriage return, and the
  // link texts add a colon before it.
  void Boxes() {
    QCOMPARE(PortErrorBoxText(-14),
             QStringLiteral("Ошибка при работе с COM-портом (-14)\rОшибка при приеме данных из COM-порта"));
    QCOMPARE(LinkPortErrorBoxText(-4),
             QStringLiteral("Ошибка при работе с COM-портом (-4):\rCOM-порт отсутствует"));
    QCOMPARE(LinkWarningBoxText(-14),
             QStringLiteral("Не удалось установить связь с прибором (-14):\r"
                            "Ошибка при приеме данных из COM-порта"));
    QCOMPARE(DeviceErrorBoxText("$5"), QStringLiteral("Ошибка прибора ($5)\rАдрес больше допустимого"));
  }

  void PackedDecimals() {
    // Each decimal digit goes into its own half-byte, so 59 becomes 0x59.
    QCOMPARE(int(ByteToBcd(0)), 0);
    QCOMPARE(int(ByteToBcd(59)), 0x59);
    QCOMPARE(int(ByteToBcd(99)), 0x99);
    QCOMPARE(int(BcdToByte(0x99)), 99);
    QCOMPARE(int(BcdToByte(0x07)), 7);
    QCOMPARE(int(BcdToByte(ByteToBcd(123))), 23);  // only the last two digits fit
  }

  // The port list as the library writes it, and text it never writes.
  void PortList() {
    QStringList list{"old"};
    // Earlier content ("old") is replaced, and a trailing separator adds no empty item.
    QCOMPARE(SplitList("COM1;COM3;", &list), 0);
    QCOMPARE(list, QStringList({"COM1", "COM3"}));
    QCOMPARE(SplitList("", &list), 0);
    QVERIFY(list.isEmpty());
    QCOMPARE(SplitList("COM1;;tail", &list), 0);
    QCOMPARE(list, QStringList({"COM1", "", "tail"}));
    // A null list is refused with 254 instead of 0.
    QCOMPARE(SplitList("COM1;", nullptr), 254);
  }

  void NumberFormat() {
    double v = 0;
    QVERIFY(ParseNumber("23.4568", v));
    QCOMPARE(v, 23.4568);
    // A comma is not taken as a decimal point here, though the answer check above lets "12,5"
    // through.
    QVERIFY(!ParseNumber("12,5", v));
    QVERIFY(!ParseNumber("", v));
    QVERIFY(!ParseNumber("1.2.3", v));
  }

  // The general format of every number sent, shown or written to a file.
  void GeneralFormat_data() {
    // Up to fifteen significant digits are kept; values from 1E15 up and below 0.00001 switch to
    // an exponent with "E" and no plus sign, and -0 prints as 0.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.1") << 0.1 << "0.1";
    // The single's widening error shows at fifteen digits: 0.1f becomes 0.100000001490116.
    QTest::newRow("0.1 as a single") << double(0.1f) << "0.100000001490116";
    QTest::newRow("20.1 as a single") << double(20.1f) << "20.1000003814697";
    QTest::newRow("-20.1 as a single") << double(-20.1f) << "-20.1000003814697";
    QTest::newRow("1/0.995") << 1.0 / 0.995 << "1.00502512562814";
    QTest::newRow("5e-5 as a single") << double(5e-5f) << "0.0000499999987368938";
    QTest::newRow("-5e-5") << -5e-5 << "-0.00005";
    QTest::newRow("0.00001") << 1e-5 << "0.00001";
    QTest::newRow("rounds up to 0.00001") << 9.9999999999999999e-6 << "0.00001";
    QTest::newRow("1e-5 as a single") << double(1e-5f) << "9.99999974737875E-6";
    QTest::newRow("1.5e-6") << 1.5e-6 << "1.5E-6";
    QTest::newRow("-1.5e-6") << -1.5e-6 << "-1.5E-6";
    QTest::newRow("1e-300") << 1e-300 << "1E-300";
    QTest::newRow("fifteen integer digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1e14") << 1e14 << "100000000000000";
    // 999999999999999.9 rounds to sixteen digits at fifteen significant places, so it takes the
    // exponent form.
    QTest::newRow("rounds up to 1e15") << 999999999999999.9 << "1E15";
    QTest::newRow("1e15") << 1e15 << "1E15";
    QTest::newRow("-1.25e16") << -1.25e16 << "-1.25E16";
    QTest::newRow("1e20") << 1e20 << "1E20";
    QTest::newRow("max single") << double(3.40282346638528859811704183484516925440e+38f) << "3.40282346638529E38";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("-0") << -0.0 << "0";
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("-273.15") << -273.15 << "-273.15";
  }
  void GeneralFormat() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(value), text);
    // What the program writes, it reads back as the same single.
    double back = 1;
    QVERIFY(ParseNumber(text, back));
    // The comparison is done in float, so fifteen digits are enough even where the double read
    // back differs slightly from the value.
    QVERIFY(float(back) == float(value));
  }
};

// No widgets are built here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TextsTest)
#include "texts_test.moc"
