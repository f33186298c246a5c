// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Дата и время": the clock block's bytes, reading the
// instrument's clock into the pickers, writing the pickers' or the
// computer's date and time, and the settings file's texts.
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimeEdit>

#include "instrument/clock_block.h"
#include "config/configuration_page.h"
#include "config/date_time_group.h"
#include "platform/ini_file.h"
#include "audit_entries.h"
#include "controls.h"
#include "window_fixture.h"

using Bytes = std::vector<uint8_t>;

// Each test starts from a fresh window fixture built in init() and torn down in cleanup(). It
// drives the date-and-time group through button presses, with a simulated instrument and scripted
// dialogs. The tests check requests sent, message boxes, picker values, simulator memory and audit
// entries.
class ConfigDateTimeTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TDateTimeGroup& G() { return *Control<TDateTimeGroup>(f.window->Configuration, "DateTimeGroup"); }
  QDateEdit* DatePicker() { return Control<QDateEdit>(&G(), "DatePicker"); }
  QTimeEdit* TimePicker() { return Control<QTimeEdit>(&G(), "TimePicker"); }


  // Registers 0..6 (standing still: 0x80 in the control register) and 16.
  void StoreClock(const Bytes& registers, uint8_t year) {
    // SetMemory must succeed for both writes, or the test stops before pressing anything; the
    // seven clock registers go at offset 0 and the year byte separately at offset 16.
    QVERIFY(f.simulator().SetMemory(2, 0, registers));
    QVERIFY(f.simulator().SetMemory(2, 16, {year}));
  }

  // Shared closing check: after any read or write, all locks are released, the shell's worker
  // thread is idle and the panel shows no exchange.
  void ExpectEndedCleanly() {
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
  }

  // Every read of the clock sends these three requests in this order, and every write that reads
  // back first sends them as its prefix.
  const QStringList kReads = {"11:264;0;1;7", "10:0;2;4", "10:16;2;1"};

  // The one entry of the trail: a clock set through COM1.
  void OnlyClockEntry(History::TAuditEntry* e) {
    // Only entries with this operation are counted, so the helper fails if a write logged zero or
    // several clock entries.
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("clock.set"));
    QCOMPARE(entries.size(), 1);
    *e = entries[0];
    QCOMPARE(e->operation, QStringLiteral("clock.set"));
    QCOMPARE(e->port, QStringLiteral("COM1"));
  }

  // The single warning box shown when the registers decode to no valid date or no valid time.
  const QString kFormatWarning = QStringLiteral("ОШИБКА|Считанные дата или время имеют не верный формат");

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void BlockBytes_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("hex");
    // Year bits: (year - 2000) mod 4 in bits 6..7 of the day register.
    QTest::newRow("2024, bits 0") << QDate(2024, 5, 9) << QTime(14, 7, 30)
                                  << QByteArray("8000300714090500000000000000000018");
    // 2025 gives (2025 - 2000) mod 4 = 1, so bit 6 joins the day digits 0x09 to make 0x49. The
    // last byte, 0x19 = 25, is the year past 2000.
    QTest::newRow("2025, bits 1") << QDate(2025, 5, 9) << QTime(14, 7, 30)
                                  << QByteArray("8000300714490500000000000000000019");
    // 27 mod 4 = 3 sets both top bits, so day 0x31 becomes 0xF1; the year byte is 0x1B = 27.
    QTest::newRow("2027, bits 3") << QDate(2027, 12, 31) << QTime(23, 59, 59)
                                  << QByteArray("8000595923F1120000000000000000001B");
    QTest::newRow("first day") << QDate(2008, 1, 1) << QTime(0, 0, 0)
                               << QByteArray("8000000000010100000000000000000008");
    // 99 mod 4 = 3, so day 0x31 becomes 0xF1; the year byte is 0x63 = 99.
    QTest::newRow("last day") << QDate(2099, 12, 31) << QTime(0, 0, 0)
                              << QByteArray("8000000000F11200000000000000000063");
    // A year outside the range the bytes can carry, or an invalid date or time, yields an empty
    // array rather than a block.
    QTest::newRow("2100") << QDate(2100, 1, 1) << QTime(0, 0, 0) << QByteArray();
    QTest::newRow("1999") << QDate(1999, 12, 31) << QTime(0, 0, 0) << QByteArray();
    QTest::newRow("no date") << QDate() << QTime(0, 0, 0) << QByteArray();
    QTest::newRow("no time") << QDate(2024, 5, 9) << QTime() << QByteArray();
  }
  void BlockBytes() {
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QByteArray, hex);
    // The block is compared as upper-case hex, 34 digits for its 17 bytes.
    QCOMPARE(ClockBlock(date, time).toHex().toUpper(), hex);
  }

  void ReadBack_data() {
    QTest::addColumn<QByteArray>("registers");  // bytes 0..6
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("plain") << QByteArray::fromHex("80003007140905") << 24 << QDate(2024, 5, 9) << QTime(14, 7, 30);
    // The year bits and the weekday bits are not read.
    QTest::newRow("year and weekday bits") << QByteArray::fromHex("0000300714C9E5") << 24 << QDate(2024, 5, 9)
                                           << QTime(14, 7, 30);
    // 2092 is a leap year, so 29 February decodes to a valid date.
    QTest::newRow("2092") << QByteArray::fromHex("80000000002902") << 92 << QDate(2092, 2, 29) << QTime(0, 0, 0);
    QTest::newRow("month 0") << QByteArray::fromHex("80003007140900") << 24 << QDate() << QTime(14, 7, 30);
    QTest::newRow("month 13") << QByteArray::fromHex("80003007140913") << 24 << QDate() << QTime(14, 7, 30);
    // 30 February fails as a date, but the time registers are still decoded independently.
    QTest::newRow("30 February") << QByteArray::fromHex("80003007143002") << 24 << QDate() << QTime(14, 7, 30);
    QTest::newRow("minutes 60") << QByteArray::fromHex("80003060140905") << 24 << QDate(2024, 5, 9) << QTime();
    QTest::newRow("hours 24") << QByteArray::fromHex("80003007240905") << 24 << QDate(2024, 5, 9) << QTime();
    // A register that is no packed decimal is no time, though its digits
    // would add up to one.
    QTest::newRow("seconds 0x1A") << QByteArray::fromHex("80001A07140905") << 24 << QDate(2024, 5, 9) << QTime();
    QTest::newRow("day 0x1A") << QByteArray::fromHex("80003007141A05") << 24 << QDate() << QTime(14, 7, 30);
  }
  void ReadBack() {
    QFETCH(QByteArray, registers);
    QFETCH(int, year);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    const TClockReading clock = DecodeClock(registers, year);
    QCOMPARE(clock.date, date);
    QCOMPARE(clock.time, time);
  }

  void ReadShowsTheClock() {
    StoreClock({0x80, 0, 0x30, 0x07, 0x14, 0x09, 0x05}, 24);
    // Cleared so that the check below proves that showing the read clock marks the project as
    // modified.
    Shell().ProjectModified = false;
    f.Press("ReadDT");
    QCOMPARE(f.Requests(), kReads);
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(DatePicker()->date(), QDate(2024, 5, 9));
    QCOMPARE(TimePicker()->time(), QTime(14, 7, 30));
    QVERIFY(Shell().ProjectModified);
    ExpectEndedCleanly();
  }

  // The date is set first; a failure leaves what is not yet set as it was.
  void ReadWithFormatWarning_data() {
    QTest::addColumn<Bytes>("registers");
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("dateSet");
    QTest::newRow("month 13") << Bytes{0x80, 0, 0x30, 0x07, 0x14, 0x09, 0x13} << 24 << false;
    // Year byte 7 means 2007, before the pickers' minimum of 1 January 2008, so the date is
    // rejected and the old picker date stays.
    QTest::newRow("before 2008") << Bytes{0x80, 0, 0x30, 0x07, 0x14, 0x31, 0x12} << 7 << false;
    // Here the date is valid and already shown when the invalid minutes stop the reading, so only
    // the time picker keeps its old value.
    QTest::newRow("minutes 60") << Bytes{0x80, 0, 0x30, 0x60, 0x14, 0x09, 0x05} << 24 << true;
  }
  void ReadWithFormatWarning() {
    QFETCH(Bytes, registers);
    QFETCH(int, year);
    QFETCH(bool, dateSet);
    const QDate date(2030, 1, 2);
    const QTime time(1, 2, 3);
    DatePicker()->setDate(date);
    TimePicker()->setTime(time);
    StoreClock(registers, static_cast<uint8_t>(year));
    f.Press("ReadDT");
    QCOMPARE(f.Requests(), kReads);
    QCOMPARE(f.Boxes(), QStringList{kFormatWarning});
    QCOMPARE(f.dialogs.Messages().value(0).icon, TMsgIcon::Warning);
    QCOMPARE(DatePicker()->date(), dateSet ? QDate(2024, 5, 9) : date);
    QCOMPARE(TimePicker()->time(), time);
    ExpectEndedCleanly();
    // A format warning is no link failure, so the panel still reports a live connection.
    QCOMPARE(f.window->Panel(0), QStringLiteral("Есть связь"));
  }

  // Answers the instrument gives without an error code that are still no
  // clock: the reading stops there with the device error box.
  void UnusableAnswers_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("sent");
    QTest::newRow("13 digits") << "10" << "0;2;4" << "8000300714090" << 2;
    QTest::newRow("not hexadecimal") << "10" << "0;2;4" << "80003007140G05" << 2;
    QTest::newRow("year with fraction") << "10" << "16;2;1" << "24.5" << 3;
    QTest::newRow("length refused") << "11" << "264;0;1;7" << "$50" << 1;
  }
  void UnusableAnswers() {
    QFETCH(QString, command);
    QFETCH(QString, request);
    QFETCH(QString, answer);
    QFETCH(int, sent);
    StoreClock({0x80, 0, 0x30, 0x07, 0x14, 0x09, 0x05}, 24);
    const QDate date = DatePicker()->date();
    // The override replaces the simulator's answer to this one command and request text. `sent` is
    // how many of the three reads went out before the bad answer ended the reading.
    f.simulator().AddOverride(command.toInt(), request.toStdString(), answer.toStdString());
    f.Press("ReadDT");
    QCOMPARE(f.Requests(), kReads.mid(0, sent));
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    // The box carries the raw answer in parentheses, followed by a carriage return before any
    // further text.
    QVERIFY2(boxes[0].startsWith("ОШИБКА|Ошибка прибора (" + answer + ")\r"), qPrintable(boxes[0]));
    QCOMPARE(DatePicker()->date(), date);
    ExpectEndedCleanly();
  }

  void WriteFromThePickers_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("block");
    QTest::addColumn<uint8_t>("dayRegister");
    QTest::addColumn<uint8_t>("yearByte");
    QTest::newRow("2024") << QDate(2024, 5, 9) << "8000300714090500000000000000000018" << uint8_t(0x09)
                          << uint8_t(24);
    QTest::newRow("2025") << QDate(2025, 5, 9) << "8000300714490500000000000000000019" << uint8_t(0x49)
                          << uint8_t(25);
  }
  void WriteFromThePickers() {
    QFETCH(QDate, date);
    QFETCH(QString, block);
    QFETCH(uint8_t, dayRegister);
    QFETCH(uint8_t, yearByte);
    DatePicker()->setDate(date);
    TimePicker()->setTime(QTime(14, 7, 30));
    StoreClock({0x80, 0, 0x30, 0x07, 0x14, 0x09, 0x05}, 24);
    // The Yes answers the confirmation that the write asks before any request is sent.
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteDT");
    // The clock read back, then the block and the control register.
    QCOMPARE(f.Requests(), kReads + QStringList({"11:0;2;4;" + block, "11:0;2;1;0"}));
    const auto messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Подтверждение"));
    QCOMPARE(messages[0].text, QStringLiteral("Записать дату и время?"));
    QCOMPARE(messages[0].icon, TMsgIcon::Question);
    QCOMPARE(messages[0].buttons, TMsgButtons::YesNo);
    // The clock runs again from the written time.
    QCOMPARE(f.simulator().Memory(2, 0, 1), Bytes{0});
    QCOMPARE(f.simulator().Memory(2, 5, 1), Bytes{dayRegister});
    QCOMPARE(f.simulator().Memory(2, 16, 1), Bytes{yearByte});
    vks4250::VirtualInstrument::ClockTime clock;
    QVERIFY(f.simulator().Clock(clock));
    QCOMPARE(QDate(clock.year, clock.month, clock.day), date);
    QCOMPARE(QTime(clock.hour, clock.minute, 0), QTime(14, 7, 0));
    // The clock has been running since the write, so it may already be one second past the written
    // 30.
    QVERIFY(clock.second == 30 || clock.second == 31);
    ExpectEndedCleanly();
    History::TAuditEntry e;
    OnlyClockEntry(&e);
    // A failed comparison inside the helper returns only from the helper, leaving `e` unfilled;
    // stop here instead of comparing it.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(e.outcome, QStringLiteral("done"));
    // `before` is the clock read back before writing, 2024-05-09 14:07:30 from StoreClock, and
    // `after` is the pickers' value.
    QCOMPARE(e.changes, (QList<History::TAuditChange>{
                            {"clock", "2024-05-09 14:07:30", date.toString(Qt::ISODate) + " 14:07:30"}}));
  }

  void WriteTheSystemsDateAndTime() {
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    // The written time holds whole seconds, so it can lie up to one second before the moment of
    // the press; the window starts a second early.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    f.Press("WriteSystemDT");
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|Записать текущие дату и время?"});
    const QStringList requests = f.Requests();
    // Three reads, then the block, then the control register.
    QCOMPARE(requests.size(), 5);
    QCOMPARE(requests.mid(0, 3), kReads);
    QCOMPARE(requests[4], QStringLiteral("11:0;2;1;0"));
    QVERIFY(requests[3].startsWith("11:0;2;4;"));
    // Nine characters, "11:0;2;4;", precede the block's hex digits.
    const QByteArray block = QByteArray::fromHex(requests[3].mid(9).toLatin1());
    QCOMPARE(block.size(), kClockBlockSize);
    // Byte 16 of the block is the year past 2000, as in the registers StoreClock fills.
    const TClockReading sent = DecodeClock(block, static_cast<uint8_t>(block[16]));
    const QDateTime written(sent.date, sent.time);
    QVERIFY2(written >= before && written <= after, qPrintable(written.toString(Qt::ISODate)));
    // The day register's top two bits must match the year mod 4, as in BlockBytes.
    QCOMPARE(static_cast<uint8_t>(block[5]) >> 6, (sent.date.year() - 2000) % 4);
    ExpectEndedCleanly();
    History::TAuditEntry e;
    OnlyClockEntry(&e);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(e.outcome, QStringLiteral("done"));
    QCOMPARE(e.changes.value(0).after, written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }

  // A write that fails is recorded as the instrument's refusal or the
  // line's failure, with the text the operator was shown.
  void FailedWriteIsRecorded_data() {
    QTest::addColumn<bool>("lineCut");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << false << "refused" << "Ошибка прибора ($5): Адрес больше допустимого";
    QTest::newRow("line cut") << true << "line_failed" << "";
  }
  void FailedWriteIsRecorded() {
    QFETCH(bool, lineCut);
    QFETCH(QString, outcome);
    QFETCH(QString, text);
    StoreClock({0x80, 0, 0x30, 0x07, 0x14, 0x09, 0x05}, 24);
    // Request 4 is the block write, so the line fails exactly there, after the three reads.
    if (lineCut)
      f.simulator().CloseLineAtRequest(4);
    else
      f.simulator().AddOverride(11, "0;2;4;", "$5");
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    DatePicker()->setDate(QDate(2024, 5, 9));
    TimePicker()->setTime(QTime(14, 7, 30));
    f.Press("WriteDT");
    // After a failed block write the control register is never written.
    QCOMPARE(f.Requests(), kReads + QStringList{"11:0;2;4;8000300714090500000000000000000018"});
    // Box 0 is the confirmation question; box 1 is the error.
    const QString box = f.Boxes().value(1);
    QVERIFY2(box.startsWith("ОШИБКА|"), qPrintable(box));
    ExpectEndedCleanly();
    History::TAuditEntry e;
    OnlyClockEntry(&e);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(e.outcome, outcome);
    // The box's text, its line breaks as ": ".
    QCOMPARE(e.outcomeText, box.mid(7).replace('\r', ": "));
    if (!text.isEmpty()) QCOMPARE(e.outcomeText, text);
    QCOMPARE(e.changes.value(0).before, QStringLiteral("2024-05-09 14:07:30"));
  }

  // A history that cannot take the entry: the operator is asked, and the
  // clock is written (without reading it back) only after Yes.
  void UnwritableTrailAsksFirst_data() {
    QTest::addColumn<bool>("agreed");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
  }
  void UnwritableTrailAsksFirst() {
    QFETCH(bool, agreed);
    const QString file = History::DefaultFile();
    // The default history file is overwritten with text that is no history, so adding the audit
    // entry fails.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    {
      QFile history(file);
      QVERIFY(history.open(QIODevice::WriteOnly));
      history.write("not a history\n");
    }
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    // The first answer confirms the write; the second answers the question about writing without
    // the trail.
    f.dialogs.QueueAnswer(agreed ? TMsgAnswer::Yes : TMsgAnswer::No);
    f.Press("WriteSystemDT");
    const auto messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[1].title, QStringLiteral("Подтверждение"));
    QCOMPARE(messages[1].buttons, TMsgButtons::YesNo);
    QCOMPARE(messages[1].text, "Журнал изменений недоступен для записи: Файл " + file +
                                   " не является файлом истории АРМ ВКС-4250; файл оставлен без изменений.\r"
                                   "Записать дату и время в прибор без записи в журнал?");
    const QStringList requests = f.Requests();
    // With agreement only the block and the control register go out, with no reads first; without
    // it nothing is sent.
    QCOMPARE(requests.size(), agreed ? 2 : 0);
    if (agreed) QVERIFY(requests[0].startsWith("11:0;2;4;"));
    ExpectEndedCleanly();
    QFile history(file);
    QVERIFY(history.open(QIODevice::ReadOnly));
    // The unreadable history must be left byte for byte as it was.
    QCOMPARE(history.readAll(), QByteArray("not a history\n"));
  }

  void NoStartsNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::newRow("pickers") << "WriteDT" << "Записать дату и время?";
    QTest::newRow("system") << "WriteSystemDT" << "Записать текущие дату и время?";
  }
  void NoStartsNothing() {
    QFETCH(QString, button);
    QFETCH(QString, question);
    // The status panel's action text must survive a refused confirmation unchanged.
    const QString action = f.window->Panel(2);
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    f.window->findChild<QPushButton*>(button)->click();
    // No worker may be started when the operator answers No.
    QCOMPARE(TWorker::RunningCount(), 0);
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|" + question});
    QCOMPARE(f.window->Panel(2), action);
  }

  void PickerRange() {
    QCOMPARE(DatePicker()->minimumDate(), QDate(2008, 1, 1));
    QCOMPARE(DatePicker()->maximumDate(), QDate(2099, 12, 31));
    QCOMPARE(Control<QPushButton>(&G(), "WriteSystemDT")->toolTip(),
             QStringLiteral("Записать в прибор текущие дату и время, установленные в Вашей системе"));
  }

  void SettingsFileTexts_data() {
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<QString>("timeText");
    // An invalid expected value means the group falls back to today's date or the current time.
    QTest::addColumn<QDate>("date");  // invalid: today
    QTest::addColumn<QTime>("time");  // invalid: now
    QTest::newRow("as written") << "09.05.2024" << "14:07:30" << QDate(2024, 5, 9) << QTime(14, 7, 30);
    QTest::newRow("short digits") << "9.5.2024" << "9:07:05" << QDate(2024, 5, 9) << QTime(9, 7, 5);
    QTest::newRow("ISO") << "2024-05-09" << "14:07:30" << QDate(2024, 5, 9) << QTime(14, 7, 30);
    QTest::newRow("no such day") << "31.02.2024" << "25:00:00" << QDate() << QTime();
    QTest::newRow("empty") << "" << "" << QDate() << QTime();
  }
  void SettingsFileTexts() {
    QFETCH(QString, dateText);
    QFETCH(QString, timeText);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    const QString file = f.program().path() + "/probe.ini";
    {
      // The block scope ends the writer's life before the group reads the same file.
      TIniFile ini(file);
      ini.WriteString("Configuration", "Date", dateText);
      ini.WriteString("Configuration", "Time", timeText);
      QVERIFY(ini.UpdateFile());
    }
    DatePicker()->setDate(QDate(2030, 1, 1));
    const QTime now = QTime::currentTime();
    G().ReadSettings(TIniFile(file));
    QCOMPARE(DatePicker()->date(), date.isValid() ? date : QDate::currentDate());
    if (time.isValid())
      QCOMPARE(TimePicker()->time(), time);
    else
      QVERIFY(qAbs(TimePicker()->time().secsTo(now)) <= 2);

    DatePicker()->setDate(QDate(2024, 5, 9));
    TimePicker()->setTime(QTime(9, 7, 5));
    TIniFile out(file);
    G().WriteSettings(out);
    // Dates are written as dd.MM.yyyy with leading zeros, and times with the hour unpadded, as
    // 9:07:05 shows.
    QCOMPARE(out.ReadString("Configuration", "Date", ""), QStringLiteral("09.05.2024"));
    QCOMPARE(out.ReadString("Configuration", "Time", ""), QStringLiteral("9:07:05"));
  }
};

QTEST_MAIN(ConfigDateTimeTest)
#include "config_date_time_test.moc"
