// SPDX-License-Identifier: GPL-3.0-or-later
// The adjustment page against the virtual instrument: the readings, the
// adjustment at T1 and T2 in single precision, the defaults, the class
// check, the refusals of a line that cannot be computed and failures on the
// way.
#include <QPushButton>

#include "measure/adjustment_page.h"
#include "platform/spin_edit.h"
#include "audit_entries.h"
#include "window_fixture.h"

namespace {

const QString kQuestion = "Подтверждение|Провести подстройку прибора?";
const QString kDefaultsQuestion = "Подтверждение|Записать значения по умолчанию?";

// The reads of an adjustment of channel n, up to its reading.
QStringList AdjustReads(int n) {
  const int m = n + 3;
  QStringList list{QStringLiteral("10:2;%1;1").arg(m)};
  for (int address : {42, 46, 50, 54, 14, 18}) list << QStringLiteral("10:%1;%2;3").arg(address).arg(m);
  list << QStringLiteral("1:%1").arg(n);
  return list;
}

}  // namespace

class AdjustmentTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TAdjustmentPage* Page() { return f.window->Adjustment; }
  QPushButton* Button(const QString& name) { return f.window->findChild<QPushButton*>(name); }
  TSpinEdit* Field(const QString& name) { return f.window->findChild<TSpinEdit*>(name); }

  void SetClass(int ch, int sensorClass) {
    auto config = f.simulator().Channel(ch);
    config.sensorClass = sensorClass;
    QVERIFY(f.simulator().SetChannel(ch, config));
  }

  // The reason a write asks for.
  void Reason() { f.dialogs.QueueText(QStringLiteral("поверка")); }

  // The adjustment writes in the audit trail, oldest first.
  QList<History::TAuditEntry> Entries() { return AuditEntries(QStringLiteral("adjustment.write")); }

  // Requests and boxes from here on only.
  void Forget() {
    f.simulator().ClearRequests();
    f.dialogs.Clear();
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void Defaults_data() {
    QTest::addColumn<int>("channel");
    QTest::newRow("channel 1") << 1;
    QTest::newRow("channel 2") << 2;
  }
  void Defaults() {
    QFETCH(int, channel);
    const int m = channel + 3;
    f.simulator().SetAdjustment(channel, 18, 2.5f);
    f.simulator().SetAdjustment(channel, 54, 80.0f);
    Reason();
    Button(QStringLiteral("ACh%1Def").arg(channel))->click();
    QStringList expected{QStringLiteral("10:2;%1;1").arg(m)};
    // The values are read back for the audit trail: this write reads nothing else.
    for (int address : {42, 46, 50, 54, 14, 18}) expected << QStringLiteral("10:%1;%2;3").arg(address).arg(m);
    for (const char* write : {"14;%1;3;0.0", "18;%1;3;1.0", "42;%1;3;0.0", "46;%1;3;0.0", "50;%1;3;100.0",
                              "54;%1;3;100.0"})
      expected << "11:" + QString::fromLatin1(write).arg(m);
    QCOMPARE(f.Requests(), expected);
    QCOMPARE(f.Boxes(), QStringList{kDefaultsQuestion});
    QCOMPARE(f.simulator().Adjustment(channel, 18), 1.0f);
    QCOMPARE(f.simulator().Adjustment(channel, 54), 100.0f);
    QVERIFY(f.AllUnlocked());
    const QList<History::TAuditEntry> entries = Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].reason, QStringLiteral("поверка"));
    const QString ch = QStringLiteral("ch%1.").arg(channel);
    QCOMPARE(AuditChangeLines(entries[0]), QStringList({ch + "offset 0 0.0", ch + "slope 2.5 1.0", ch + "t1_reading 0 0.0",
                                                        ch + "t1_true 0 0.0", ch + "t2_reading 100 100.0",
                                                        ch + "t2_true 80 100.0"}));
  }

  // The defaults mend values the instrument answers with an error code or
  // out of range; the entry keeps those answers as they came.
  void DefaultsMendSpoiltValues() {
    f.simulator().AddOverride(10, "18;4;3", "99999");
    f.simulator().AddOverride(10, "54;4;3", "$10");
    Reason();
    Button("ACh1Def")->click();
    QCOMPARE(f.Boxes(), QStringList{kDefaultsQuestion});
    QCOMPARE(f.simulator().Adjustment(1, 18), 1.0f);
    const QList<History::TAuditEntry> entries = Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].changes.value(1), (History::TAuditChange{"ch1.slope", "99999", "1.0"}));
    QCOMPARE(entries[0].changes.value(5), (History::TAuditChange{"ch1.t2_true", "$10", "100.0"}));
    QVERIFY(f.AllUnlocked());
  }

  // The reason is asked before anything is sent; without one nothing is.
  void ReasonIsRequired_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("adjustment cancelled") << "ACh1T1Write" << false;
    QTest::newRow("adjustment, empty reason") << "ACh1T1Write" << true;
    QTest::newRow("defaults, empty reason") << "ACh2Def" << true;
  }
  void ReasonIsRequired() {
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    f.dialogs.QueueText(QStringLiteral("  "), accepted);
    Field("ACh1T1SampleValue")->setText("0");
    Button(button)->click();
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(f.dialogs.TextInputs().size(), 1);
    QCOMPARE(f.Boxes().size(), accepted ? 2 : 1);
    if (accepted) QVERIFY2(f.Boxes().last().contains("не указана причина"), qPrintable(f.Boxes().last()));
    QVERIFY(Entries().isEmpty());
    QVERIFY(f.AllUnlocked());
  }

  // After the defaults, the reference 0 and a reading of 0.5 at T1 give the
  // line through (0.5, 0) and (100, 100), computed in single precision.
  void AdjustAtT1() {
    Reason();
    Page()->ACh1DefClick();
    Forget();
    f.simulator().SetLiveValue(1, 0.5);
    Field("ACh1T1SampleValue")->setText("0");
    Reason();
    Button("ACh1T1Write")->click();
    QCOMPARE(f.Requests(), AdjustReads(1) + QStringList({"11:14;4;3;-0.502512574195862",
                                                         "11:18;4;3;1.00502514839172", "11:42;4;3;0.5",
                                                         "11:46;4;3;0"}));
    QCOMPARE(f.Boxes(), QStringList{kQuestion});
    QCOMPARE(Field("ACh1T1MeasuredValue")->text(), QStringLiteral("0.500000"));
    QCOMPARE(f.simulator().Adjustment(1, 14), -0.502512574195862f);
    QCOMPARE(f.simulator().Adjustment(1, 50), 100.0f);
    QVERIFY(f.AllUnlocked());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    // The values the adjustment read are the entry's values before.
    const QList<History::TAuditEntry> entries = Entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(AuditChangeLines(entries[1]),
             QStringList({"ch1.offset 0 -0.502512574195862", "ch1.slope 1 1.00502514839172", "ch1.t1_reading 0 0.5",
                          "ch1.t1_true 0 0"}));
    QCOMPARE(entries[1].outcome, QStringLiteral("done"));
  }

  // T2 keeps the stored T1 point and writes 50 and 54; a true value is
  // written as its single-precision value.
  void AdjustAtT2() {
    f.simulator().SetLiveValue(2, 50);
    Field("ACh2T2SampleValue")->setText("60");
    f.simulator().SetAdjustment(2, 42, 0.0f);
    f.simulator().SetAdjustment(2, 46, 0.0f);
    Reason();
    Page()->ACh2T2WriteClick();
    QCOMPARE(f.Requests(), AdjustReads(2) + QStringList({"11:14;5;3;0", "11:18;5;3;1.20000004768372",
                                                         "11:50;5;3;50", "11:54;5;3;60"}));
    QCOMPARE(Field("ACh2T2MeasuredValue")->text(), QStringLiteral("50.000000"));
    QCOMPARE(Field("ACh2T1MeasuredValue")->text(), QStringLiteral("0.000000"));

    // Under the new line the reading 60.1 is the unadjusted 50.0833...;
    // the true value 20.1 goes out as its float.
    Forget();
    f.simulator().SetLiveValue(2, 60.1);
    Field("ACh2T2SampleValue")->setText("20.1");
    Reason();
    Page()->ACh2T2WriteClick();
    QCOMPARE(f.Requests(), AdjustReads(2) + QStringList({"11:14;5;3;0", "11:18;5;3;0.401331156492233",
                                                         "11:50;5;3;50.0833282470703",
                                                         "11:54;5;3;20.1000003814697"}));
    QCOMPARE(f.simulator().Adjustment(2, 42), 0.0f);
    QCOMPARE(f.simulator().Adjustment(2, 46), 0.0f);
  }

  void ReadFillsThePointsField() {
    f.simulator().SetLiveValue(1, 22.5);
    Button("ACh1T2Read")->click();
    QCOMPARE(f.Requests(), QStringList({"10:2;4;1", "1:1"}));
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Field("ACh1T2MeasuredValue")->text(), QStringLiteral("22.500000"));
    QCOMPARE(Field("ACh1T1MeasuredValue")->text(), QStringLiteral("0.000000"));
    QVERIFY(Field("ACh1T2MeasuredValue")->isReadOnly());
  }

  // Voltage and resistance sensors cannot be adjusted: every button stops
  // after the class check.
  void OnlyTemperatureSensors_data() {
    QTest::addColumn<int>("sensorClass");
    QTest::addColumn<QString>("button");
    for (int sensorClass : {0, 1})
      for (const char* button : {"ACh1T1Read", "ACh1T1Write", "ACh1T2Read", "ACh1T2Write", "ACh1Def"})
        QTest::addRow("class %d %s", sensorClass, button) << sensorClass << QString::fromLatin1(button);
  }
  void OnlyTemperatureSensors() {
    QFETCH(int, sensorClass);
    QFETCH(QString, button);
    SetClass(1, sensorClass);
    if (!button.endsWith("Read")) Reason();
    Button(button)->click();
    QCOMPARE(f.Requests(), QStringList{"10:2;4;1"});
    // Nothing was written: nothing to record.
    QVERIFY(Entries().isEmpty());
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.last(),
             QStringLiteral("ОШИБКА|Для данного типа датчика подстройка невозможна\rУстановите датчик ТС или ТП"));
    QCOMPARE(f.dialogs.Messages().last().icon, TMsgIcon::Warning);
    QCOMPARE(f.simulator().Adjustment(1, 18), 1.0f);
    QVERIFY(f.AllUnlocked());
  }

  // A line that cannot be computed is refused after the reads; nothing is
  // written.
  void Refusals_data() {
    QTest::addColumn<float>("slope");
    QTest::addColumn<double>("reading");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("box");
    QTest::newRow("stored slope 0")
        << 0.0f << 20.0 << "20"
        << "ОШИБКА|Наклон подстроечной прямой в приборе равен нулю: подстройка невозможна.\r"
           "Запишите в прибор значения по умолчанию.";
    QTest::newRow("r1 = r2") << 1.0f << 100.0 << "99"
                             << "ОШИБКА|Измеренное значение совпадает с точкой T2: подстройка невозможна.\r"
                                "Проведите подстройку при другой температуре.";
    QTest::newRow("flat new line") << 1.0f << 50.0 << "100"
                                   << "ОШИБКА|Образцовое значение совпадает с точкой T2: подстройка "
                                      "невозможна.\rВведите другое образцовое значение.";
  }
  void Refusals() {
    QFETCH(float, slope);
    QFETCH(double, reading);
    QFETCH(QString, reference);
    QFETCH(QString, box);
    f.simulator().SetAdjustment(1, 18, slope);
    f.simulator().SetLiveValue(1, reading);
    Field("ACh1T1SampleValue")->setText(reference);
    Reason();
    Button("ACh1T1Write")->click();
    QCOMPARE(f.Requests(), AdjustReads(1));
    QVERIFY(Entries().isEmpty());
    QCOMPARE(f.Boxes(), QStringList({kQuestion, box}));
    QCOMPARE(f.simulator().Adjustment(1, 14), 0.0f);
    QCOMPARE(f.simulator().Adjustment(1, 42), 0.0f);
    QVERIFY(f.AllUnlocked());
  }

  // An emptied or unreadable reference is not taken for 0.
  void ReferenceMustBeANumber() {
    for (const char* text : {"", "-", "."}) {
      Field("ACh2T1SampleValue")->setText(text);
      Page()->ACh2T1WriteClick();
    }
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(f.Boxes().size(), 3);
    QCOMPARE(f.Boxes().first(), QStringLiteral("ОШИБКА|Образцовое значение точки T1 должно быть числом от -999 "
                                               "до 9999"));
  }

  void NoAnswerNoExchange() {
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    Page()->ACh1T1WriteClick();
    Page()->ACh2DefClick();
    QCOMPARE(f.Boxes(), QStringList({kQuestion, kDefaultsQuestion}));
    QVERIFY(f.Requests().isEmpty());
  }

  // What was written before a refused write stays written; nothing follows.
  void ErrorInTheMiddle() {
    f.simulator().SetLiveValue(1, 0.5);
    Field("ACh1T1SampleValue")->setText("0");
    f.simulator().AddOverride(11, "18;4;3;", "$9");
    Reason();
    Button("ACh1T1Write")->click();
    QCOMPARE(f.Requests(), AdjustReads(1) + QStringList({"11:14;4;3;-0.502512574195862",
                                                         "11:18;4;3;1.00502514839172"}));
    QCOMPARE(f.Boxes(), QStringList({kQuestion, "ОШИБКА|Ошибка прибора ($9)\rОшибка записи"}));
    QCOMPARE(f.simulator().Adjustment(1, 14), -0.502512574195862f);
    QCOMPARE(f.simulator().Adjustment(1, 18), 1.0f);
    QVERIFY(f.AllUnlocked());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    const QList<History::TAuditEntry> entries = Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].outcome, QStringLiteral("refused"));
    QCOMPARE(entries[0].outcomeText, QStringLiteral("Ошибка прибора ($9): Ошибка записи"));
  }

  // A garbled answer is a failure of the line: its box, then the link
  // check, with the controls unlocked.
  void LineFailure() {
    f.simulator().SetRawAnswer("!zz\r");
    Reason();
    Button("ACh2Def")->click();
    QCOMPARE(f.Boxes(), QStringList({kDefaultsQuestion, "ОШИБКА|Ошибка при работе с COM-портом (-15)\rНеверная "
                                                        "длина посылки"}));
    QCOMPARE(f.Requests(), QStringList({"10:2;5;1", "0:", "11:263;0;1;1"}));
    QVERIFY(f.AllUnlocked());
    QCOMPARE(f.window->Panel(0), QStringLiteral("Есть связь"));
  }
};

QTEST_MAIN(AdjustmentTest)
#include "measure_adjustment_test.moc"
