// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Настройки прибора": reading and writing the instrument's
// settings against the virtual instrument, the checks before a write, the
// defaults and the settings file.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "instrument/answer_data.h"
#include "config/configuration_page.h"
#include "config/settings_group.h"
#include "platform/ini_file.h"
#include "platform/spin_edit.h"
#include "audit_entries.h"
#include "controls.h"
#include "window_fixture.h"

using Bytes = std::vector<uint8_t>;

class ConfigSettingsTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  // Each accessor looks its control up again by object name on every call rather than keeping a
  // pointer between tests.
  TSettingsGroup& G() { return *Control<TSettingsGroup>(f.window->Configuration, "SettingsGroup"); }
  TSpinEdit* DeviceNumber() { return Control<TSpinEdit>(&G(), "DeviceNumber"); }
  TSpinEdit* ArchivationPeriod() { return Control<TSpinEdit>(&G(), "ArchivationPeriod"); }
  QSlider* Contrast() { return Control<QSlider>(&G(), "Contrast"); }
  QComboBox* AutoOff() { return Control<QComboBox>(&G(), "AutoOff"); }
  QComboBox* IndicationMode() { return Control<QComboBox>(&G(), "IndicationMode"); }
  QComboBox* Buzzer() { return Control<QComboBox>(&G(), "Buzzer"); }
  QLabel* BuzzerLabel() { return Control<QLabel>(&G(), "BuzzerLabel"); }


  // Sets the controls directly, without any exchange. autoOff and indication are list item
  // indices, not the values the instrument stores: indication item 3 goes out as 23, because the
  // list starts at 20, as ReadValuesOutsideTheControls shows.
  void ShowValues(int number, int period, int contrast, int autoOff, int indication) {
    DeviceNumber()->SetValue(number);
    ArchivationPeriod()->SetValue(period);
    Contrast()->setValue(contrast);
    AutoOff()->setCurrentIndex(autoOff);
    IndicationMode()->setCurrentIndex(indication);
  }

  // Checks the state that every exchange must leave behind, whether it succeeded or ended in an
  // error box: every lock released, the shell's worker thread idle, the first status panel back at
  // "Нет обмена" and the second one cleared.
  void ExpectEndedCleanly() {
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(f.window->Panel(2), QString());
  }

  // The requests a reading sends, in order: the device number first, then the single bytes at 17,
  // 18, 20 and 21, with 19 skipped. The write tests expect this same list first, because a write
  // reads the old values back before sending anything.
  const QStringList kReads = {"10:12;3;2", "10:17;2;1", "10:18;2;1", "10:20;2;1", "10:21;2;1"};

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  // What a byte or word parameter's answer may look like to be used.
  void WholeNumbers_data() {
    // WholeNumberAnswer accepts only an optional minus followed by one to nine digits, with
    // leading zeros allowed. A plus sign, a blank, a point, a lone minus, an empty answer or a
    // tenth digit make it fail.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("317") << true << 317;
    QTest::newRow("leading zeros") << QByteArray("0020") << true << 20;
    QTest::newRow("negative") << QByteArray("-3") << true << -3;
    QTest::newRow("nine digits") << QByteArray("999999999") << true << 999999999;
    QTest::newRow("ten digits") << QByteArray("1000000000") << false << 0;
    QTest::newRow("plus") << QByteArray("+3") << false << 0;
    QTest::newRow("blank") << QByteArray(" 3") << false << 0;
    QTest::newRow("fraction") << QByteArray("3.0") << false << 0;
    QTest::newRow("minus only") << QByteArray("-") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
  }
  void WholeNumbers() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, whole);
    QFETCH(int, value);
    int got = 0;
    // got is compared only for accepted answers; for refused ones just the returned flag is
    // checked.
    QCOMPARE(WholeNumberAnswer(answer, &got), whole);
    if (whole) QCOMPARE(got, value);
  }

  void ReadPutsEachValueIntoItsControl() {
    f.simulator().SetDeviceNumber(4321);
    // The five bytes cover addresses 17 to 21. The third lands at 19, which kReads never asks for,
    // so only 30, 4, 0 and 23 reach the controls.
    f.simulator().SetMemory(2, 17, {30, 4, 0, 0, 23});
    // Cleared first so that the check below proves the reading itself marks the project modified.
    Shell().ProjectModified = false;
    f.Press("ReadConf");
    QCOMPARE(f.Requests(), kReads);
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(DeviceNumber()->text(), QStringLiteral("4321"));
    QCOMPARE(ArchivationPeriod()->text(), QStringLiteral("30"));
    QCOMPARE(Contrast()->value(), 4);
    // A stored 0 for auto off is item 0. A stored 23 for indication is item 3, that is 23 minus
    // 20.
    QCOMPARE(AutoOff()->currentText(), QStringLiteral("выкл."));
    QCOMPARE(IndicationMode()->currentText(), QStringLiteral("канал 1 - канал 2"));
    QVERIFY(Shell().ProjectModified);
    ExpectEndedCleanly();
  }

  // Values the controls cannot show as such: the track bar takes its nearer
  // end, a list selects nothing.
  void ReadValuesOutsideTheControls_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");  // track bar position or item index
    // The track bar spans 4 to 6, so 9 clamps to 6 and 0 to 4. Auto off 1 is item 1, while 2 has
    // no item. Indication 20 to 24 maps to items 0 to 4; 19 and 25 select nothing (-1).
    QTest::newRow("contrast 9") << 18 << 9 << 6;
    QTest::newRow("contrast 0") << 18 << 0 << 4;
    QTest::newRow("auto off 1") << 20 << 1 << 1;
    QTest::newRow("auto off 2") << 20 << 2 << -1;
    QTest::newRow("indication 20") << 21 << 20 << 0;
    QTest::newRow("indication 24") << 21 << 24 << 4;
    QTest::newRow("indication 19") << 21 << 19 << -1;
    QTest::newRow("indication 25") << 21 << 25 << -1;
  }
  void ReadValuesOutsideTheControls() {
    QFETCH(int, address);
    QFETCH(int, stored);
    QFETCH(int, shown);
    // Only the one byte under test is overwritten. None of these values stops the reading, as the
    // full kReads list shows.
    f.simulator().SetMemory(2, address, {static_cast<uint8_t>(stored)});
    f.Press("ReadConf");
    QCOMPARE(f.Requests(), kReads);
    QVERIFY(f.Boxes().isEmpty());
    // Picks the control that shows the address under test.
    const int value = address == 18   ? Contrast()->value()
                      : address == 20 ? AutoOff()->currentIndex()
                                      : IndicationMode()->currentIndex();
    QCOMPARE(value, shown);
  }

  // An answer the instrument gives without an error code but that is no
  // usable value ends the reading at that step; earlier values stay.
  void UnusableReadAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box");
    QTest::newRow("fraction") << "12.5" << "ОШИБКА|Ошибка прибора (12.5)\rНеверный формат ответа прибора";
    QTest::newRow("exponent") << "1e2" << "ОШИБКА|Ошибка прибора (1e2)\rНеверный формат ответа прибора";
    QTest::newRow("error answer") << "$10" << "ОШИБКА|Ошибка прибора ($10)\rОшибка чтения";
    // Even $0, whose text reports no error, is no value for a read and ends the reading like any
    // other error code.
    QTest::newRow("$0 to a read") << "$0" << "ОШИБКА|Ошибка прибора ($0)\rНет ошибок";
  }
  void UnusableReadAnswers() {
    QFETCH(QString, answer);
    QFETCH(QString, box);
    f.simulator().SetDeviceNumber(4321);
    // Only the second read, the archiving period, is overridden. The reading therefore stops after
    // two requests: the device number from the first request has already reached its control, and
    // the period keeps the 7 set beforehand.
    f.simulator().AddOverride(10, "17;2;1", answer.toStdString());
    ArchivationPeriod()->SetValue(7);
    f.Press("ReadConf");
    QCOMPARE(f.Requests(), kReads.mid(0, 2));
    QCOMPARE(f.Boxes(), QStringList{box});
    QCOMPARE(DeviceNumber()->text(), QStringLiteral("4321"));
    QCOMPARE(ArchivationPeriod()->text(), QStringLiteral("7"));
    ExpectEndedCleanly();
  }

  // The device number's whole range reads back, though ±10000 bounds every
  // other answer; a number beyond the range is refused.
  void DeviceNumberRange_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("answer");  // empty: the instrument's own
    QTest::addColumn<QString>("box");     // empty: read
    // Rows with an empty answer let the simulator answer with the stored number itself. The others
    // override the first read with the given text, while the stored number stays 1.
    QTest::newRow("1") << 1 << "" << "";
    QTest::newRow("9999") << 9999 << "" << "";
    QTest::newRow("10000") << 10000 << "" << "";
    QTest::newRow("65535") << 65535 << "" << "";
    // 0, 65536 and -5 are whole numbers but lie outside 1 to 65535, so they get the range message
    // rather than the format message.
    QTest::newRow("0") << 1 << "0" << "ОШИБКА|Ошибка прибора (0)\rСбой системы: значение вне допустимых пределов";
    QTest::newRow("65536") << 1 << "65536"
                           << "ОШИБКА|Ошибка прибора (65536)\rСбой системы: значение вне допустимых пределов";
    QTest::newRow("-5") << 1 << "-5" << "ОШИБКА|Ошибка прибора (-5)\rСбой системы: значение вне допустимых пределов";
    QTest::newRow("fraction") << 1 << "12.5" << "ОШИБКА|Ошибка прибора (12.5)\rНеверный формат ответа прибора";
    QTest::newRow("error answer") << 1 << "$10" << "ОШИБКА|Ошибка прибора ($10)\rОшибка чтения";
  }
  void DeviceNumberRange() {
    QFETCH(int, stored);
    QFETCH(QString, answer);
    QFETCH(QString, box);
    f.simulator().SetDeviceNumber(stored);
    if (!answer.isEmpty()) f.simulator().AddOverride(10, "12;3;2", answer.toStdString());
    // The control holds 7 beforehand, so a refused answer can be seen to leave it untouched.
    DeviceNumber()->SetValue(7);
    f.Press("ReadConf");
    if (box.isEmpty()) {
      QCOMPARE(f.Requests(), kReads);
      QVERIFY(f.Boxes().isEmpty());
      QCOMPARE(DeviceNumber()->text(), QString::number(stored));
    } else {
      // A refused device number ends the reading at its first request, so nothing else is asked.
      QCOMPARE(f.Requests(), QStringList{"10:12;3;2"});
      QCOMPARE(f.Boxes(), QStringList{box});
      QCOMPARE(DeviceNumber()->text(), QStringLiteral("7"));
    }
    ExpectEndedCleanly();
  }

  // The values are read back first for the audit trail, whose entry names
  // the instrument by the number it had.
  void WriteSendsTheValuesBetweenEnableAndClose() {
    // Taken before the write, so the audit lines can name whatever the simulator held at 17 to 21.
    // Index 2, at address 19, is never used because that byte is neither read nor written.
    const Bytes before = f.simulator().Memory(2, 17, 5);
    ShowValues(12345, 30, 4, 0, 3);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf");
    // After the read-back come one write enable, then each value in reading order, then the
    // closing request. Indication item 3 goes out as 23.
    QCOMPARE(f.Requests(), kReads + QStringList({"11:262;0;1;197", "11:12;3;2;12345", "11:17;2;1;30", "11:18;2;1;4",
                                                 "11:20;2;1;0", "11:21;2;1;23", "11:263;0;1;49"}));
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("settings.write"));
    QCOMPARE(entries.size(), 1);
    // The entry names the instrument by 317, the number read back before the write, not by the
    // 12345 being written.
    QCOMPARE(entries[0].instrument, 317);
    QCOMPARE(entries[0].port, QStringLiteral("COM1"));
    QCOMPARE(entries[0].outcome, QStringLiteral("done"));
    // Each line holds the name, the old value and the new value.
    QCOMPARE(AuditChangeLines(entries[0]), QStringList({"device_number 317 12345",
                                                        QStringLiteral("archiving_period %1 30").arg(before[0]),
                                                        QStringLiteral("contrast %1 4").arg(before[1]),
                                                        QStringLiteral("auto_off %1 0").arg(before[3]),
                                                        QStringLiteral("indication_mode %1 23").arg(before[4])}));
    const auto messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Подтверждение"));
    QCOMPARE(messages[0].text, QStringLiteral("Записать настройки прибора?"));
    QCOMPARE(messages[0].icon, TMsgIcon::Question);
    QCOMPARE(messages[0].buttons, TMsgButtons::YesNo);
    QCOMPARE(f.simulator().DeviceNumber(), 12345);
    // The third byte, at 19, is not among the values sent.
    QCOMPARE(f.simulator().Memory(2, 17, 5), Bytes({30, 4, 1, 0, 23}));
    ExpectEndedCleanly();
  }

  // A value the program could not show does not stop the write that mends
  // it; the entry keeps it as the instrument gave it.
  void SpoiltValueIsMendedAndRecorded() {
    // The read-back answers 65536 for the device number, which a reading refuses; the write goes
    // on regardless.
    f.simulator().AddOverride(10, "12;3;2", "65536");
    ShowValues(12345, 30, 4, 0, 3);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf");
    // Only the confirmation appears: the refused read-back raises no error box during a write.
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|Записать настройки прибора?"});
    QCOMPARE(f.simulator().DeviceNumber(), 12345);
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("settings.write"));
    QCOMPARE(entries.size(), 1);
    // The first change keeps the raw "65536" as its old value.
    QCOMPARE(entries[0].changes.value(0), (History::TAuditChange{"device_number", "65536", "12345"}));
    QCOMPARE(entries[0].outcome, QStringLiteral("done"));
    ExpectEndedCleanly();
  }

  // The first refused write ends the sequence: nothing after it is sent,
  // not even the closing 49.
  void RefusedWrites_data() {
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("deviceNumber");
    // Refusing the enable means nothing else goes out, so the number and all five bytes stay as
    // they were. Refusing auto off comes after the enable, number, period and contrast writes, so
    // the number is already 12345 while auto off and indication are untouched.
    QTest::newRow("write enable") << "262;0;1;197" << 1 << 317;
    QTest::newRow("auto off") << "20;2;1;" << 5 << 12345;
  }
  void RefusedWrites() {
    QFETCH(QString, refused);
    QFETCH(int, sent);
    QFETCH(int, deviceNumber);
    // Indices 3 and 4 are addresses 20 and 21, which no write reaches in either row.
    const Bytes before = f.simulator().Memory(2, 17, 5);
    // The override answers $9 to the named write, and the write is refused with "Ошибка записи".
    f.simulator().AddOverride(11, refused.toStdString(), "$9");
    ShowValues(12345, 30, 4, 0, 3);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf");
    // The requests a full write sends up to auto off. Each row expects only its first sent entries
    // after the read-back.
    const QStringList all = {"11:262;0;1;197", "11:12;3;2;12345", "11:17;2;1;30", "11:18;2;1;4", "11:20;2;1;0"};
    QCOMPARE(f.Requests(), kReads + all.mid(0, sent));
    QCOMPARE(f.Boxes(), QStringList({"Подтверждение|Записать настройки прибора?",
                                     "ОШИБКА|Ошибка прибора ($9)\rОшибка записи"}));
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("settings.write"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].outcome, QStringLiteral("refused"));
    // outcomeText joins the box's two parts with ": " instead of the line break.
    QCOMPARE(entries[0].outcomeText, QStringLiteral("Ошибка прибора ($9): Ошибка записи"));
    QCOMPARE(f.simulator().DeviceNumber(), deviceNumber);
    QCOMPARE(f.simulator().Memory(2, 20, 2), Bytes(before.begin() + 3, before.end()));
    // Only when the enable was refused can the whole block be expected unchanged; otherwise the
    // period and contrast were already written.
    if (sent == 1) QCOMPARE(f.simulator().Memory(2, 17, 5), before);
    ExpectEndedCleanly();
  }

  void NoStartsNothing() {
    // Panel 2's text is kept from before the click, to show that answering No leaves it as it was.
    const QString action = f.window->Panel(2);
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    auto* button = f.window->findChild<QPushButton*>("WriteConf");
    button->click();
    QCOMPARE(TWorker::RunningCount(), 0);
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|Записать настройки прибора?"});
    QCOMPARE(f.window->Panel(2), action);
    QVERIFY(f.AllUnlocked());
  }

  // A field that holds no value to send stops the write before the link or
  // the port is touched, and takes the focus.
  void FieldsWithoutAValue_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    QTest::newRow("empty number") << "DeviceNumber" << ""
                                  << "ОШИБКА|Номер прибора должен быть целым числом от 1 до 65535";
    QTest::newRow("number 0") << "DeviceNumber" << "0"
                              << "ОШИБКА|Номер прибора должен быть целым числом от 1 до 65535";
    QTest::newRow("sign only") << "ArchivationPeriod" << "-"
                               << "ОШИБКА|Период архивации должен быть целым числом от 0 до 255";
    QTest::newRow("period 256") << "ArchivationPeriod" << "256"
                                << "ОШИБКА|Период архивации должен быть целым числом от 0 до 255";
    QTest::newRow("no auto off") << "AutoOff" << "" << "ОШИБКА|Не выбрано автовыключение";
    QTest::newRow("no indication") << "IndicationMode" << "" << "ОШИБКА|Не выбран режим индикации";
  }
  void FieldsWithoutAValue() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, box);
    // All fields are set to valid values first, so only the field under test can fail the check.
    ShowValues(5, 1, 5, 1, 0);
    // Spin edits get the row's text directly. Combo boxes instead lose their selection, which the
    // check treats as no value.
    if (auto* spin = qobject_cast<TSpinEdit*>(G().findChild<QWidget*>(field)))
      spin->setText(text);
    else
      G().findChild<QComboBox*>(field)->setCurrentIndex(-1);
    // Not even a lost link is rechecked.
    f.window->SetLinkUp(false);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf");
    QVERIFY(f.Requests().isEmpty());
    // Box 0 is the confirmation: the checks run after the Yes answer, so their warning is the
    // second message.
    QCOMPARE(f.Boxes().value(1), box);
    QCOMPARE(f.dialogs.Messages().value(1).icon, TMsgIcon::Warning);
    // The field that failed the check receives the focus.
    QCOMPARE(f.window->focusWidget(), G().findChild<QWidget*>(field));
    ExpectEndedCleanly();
  }

  void Defaults() {
    // Every control starts away from its default, so each comparison below proves the defaults
    // button changed it. ProjectModified is cleared for the same reason.
    ShowValues(77, 200, 4, 0, 4);
    Buzzer()->setCurrentIndex(0);
    Shell().ProjectModified = false;
    f.Press("SetDefaultConfiguration");
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(DeviceNumber()->text(), QStringLiteral("1"));
    QCOMPARE(ArchivationPeriod()->text(), QStringLiteral("0"));
    QCOMPARE(Buzzer()->currentText(), QStringLiteral("вкл."));
    QCOMPARE(Contrast()->value(), 5);
    QCOMPARE(AutoOff()->currentText(), QStringLiteral("вкл."));
    QCOMPARE(IndicationMode()->currentText(), QStringLiteral("канал 1 и канал 2"));
    QVERIFY(Shell().ProjectModified);
    // Setting the defaults leaves the buzzer list and its label hidden.
    QVERIFY(Buzzer()->isHidden());
    QVERIFY(BuzzerLabel()->isHidden());
  }

  void SettingsFile() {
    const QString file = f.program().path() + "/probe.ini";
    {
      // No keys: the file's defaults; a contrast of 8 shows at the end.
      G().ReadSettings(TIniFile(file));
      QCOMPARE(ArchivationPeriod()->text(), QStringLiteral("0"));
      // With no key in the file, the buzzer shows item 1.
      QCOMPARE(Buzzer()->currentIndex(), 1);
      QCOMPARE(DeviceNumber()->text(), QStringLiteral("1"));
      QCOMPARE(AutoOff()->currentIndex(), 0);
      // 6 is the track bar's top end, where the file's default contrast of 8 clamps.
      QCOMPARE(Contrast()->value(), 6);
      QCOMPARE(IndicationMode()->currentIndex(), 0);
    }
    // These values differ from the file's defaults, so reading them back proves each key.
    ShowValues(4321, 30, 4, 1, 2);
    Buzzer()->setCurrentIndex(0);
    TIniFile out(file);
    G().WriteSettings(out);
    QVERIFY(out.UpdateFile());
    const TIniFile in(file);
    // The keys come in the order WriteSettings writes them, not in the order of the controls on
    // the page.
    QCOMPARE(in.ReadSection("Configuration"), QStringList({"ArchivationPeriod", "Buzzer", "DeviceNumber",
                                                           "AutoOff", "Contrast", "Indication"}));
    QCOMPARE(in.ReadString("Configuration", "DeviceNumber", ""), QStringLiteral("4321"));
    // Indication is stored as the list item index 2, not as the instrument value 22.
    QCOMPARE(in.ReadString("Configuration", "Indication", ""), QStringLiteral("2"));
    // The defaults are restored before reading, so each value below must come from the file.
    G().SetDefaultConfigurationClick();
    G().ReadSettings(in);
    QCOMPARE(DeviceNumber()->text(), QStringLiteral("4321"));
    QCOMPARE(ArchivationPeriod()->text(), QStringLiteral("30"));
    QCOMPARE(Buzzer()->currentIndex(), 0);
    QCOMPARE(AutoOff()->currentIndex(), 1);
    QCOMPARE(Contrast()->value(), 4);
    QCOMPARE(IndicationMode()->currentIndex(), 2);
  }
};

QTEST_MAIN(ConfigSettingsTest)
#include "config_settings_test.moc"
