// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration page against the virtual instrument: the class check of a
// tab, the factor read on entering a field, the reading, the change and
// empty-field rules, the writing, and failures on the way.
#include <QPushButton>
#include <cmath>

#include "controls.h"
#include "measure/calibration_page.h"
#include "measure/tab_set.h"
#include "platform/spin_edit.h"
#include "busy_slot.h"
#include "audit_entries.h"
#include "window_fixture.h"

namespace {

constexpr int kVoltage = TCalibrationPage::kVoltageTab;
constexpr int kResistance = TCalibrationPage::kResistanceTab;

const QString kMismatch = "ОШИБКА|Выбранный для градуровки датчик не соответсвует установленному";
const QString kQuestion = "Подтверждение|Записать калибровочный коэффициент в прибор?";

}  // namespace

class CalibrationTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TCalibrationPage* Page() { return f.window->Calibration; }
  TTabSet* Tabs(int ch) { return Control<TTabSet>(Page(), ch == 1 ? "CMeasurementTabs1" : "CMeasurementTabs2"); }
  TSpinEdit* Sample(int ch) { return Control<TSpinEdit>(Page(), ch == 1 ? "CMSampleValue1" : "CMSampleValue2"); }
  TSpinEdit* Measured(int ch) { return Control<TSpinEdit>(Page(), ch == 1 ? "CMMeasuredValue1" : "CMMeasuredValue2"); }
  TSpinEdit* Factor(int ch) { return Control<TSpinEdit>(Page(), ch == 1 ? "CMCalibFactor1" : "CMCalibFactor2"); }
  QPushButton* Read(int ch) { return Control<QPushButton>(Page(), ch == 1 ? "CMRead1" : "CMRead2"); }
  QPushButton* Write(int ch) { return Control<QPushButton>(Page(), ch == 1 ? "CMWrite1" : "CMWrite2"); }

  void SetClass(int ch, int sensorClass) {
    auto config = f.simulator().Channel(ch);
    config.sensorClass = sensorClass;
    QVERIFY(f.simulator().SetChannel(ch, config));
  }

  // The five calibration controls of a channel, all enabled or all disabled.
  bool FiveEnabled(int ch, bool enabled) {
    const QString n = QString::number(ch);
    for (const char* name : {"CMSampleValue", "CMMeasuredValue", "CMCalibFactor", "CMRead", "CMWrite"}) {
      auto* w = f.window->findChild<QWidget*>(QString::fromLatin1(name) + n);
      if (!w || w->isEnabled() != enabled) return false;
    }
    return true;
  }

  // A tab picked as the user picks it, with a matching class, and the
  // records cleared.
  void Select(int ch, int tab) {
    SetClass(ch, tab == kVoltage ? 0 : 1);
    Tabs(ch)->Tab(tab)->click();
    QCOMPARE(Tabs(ch)->TabIndex(), tab);
    f.simulator().ClearRequests();
    f.dialogs.Clear();
  }

  // The port is free again after a handler.
  static bool PortClosed() {
    LW_HANDLE other = EX_CreateCOM();
    const bool opened = EX_OpenCOM(other, "COM1") == 0;
    EX_CloseCOM(other);
    EX_FreeCOM(&other);
    return opened;
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void StartsWithoutTabs() {
    QCOMPARE(Tabs(1)->TabIndex(), -1);
    QCOMPARE(Tabs(2)->TabIndex(), -1);
    QVERIFY(FiveEnabled(1, false));
    QVERIFY(FiveEnabled(2, false));
    QCOMPARE(Tabs(1)->Tab(0)->text(), QStringLiteral("   Напряжение (мВ)   "));
    QCOMPARE(Tabs(1)->Tab(1)->text(), QStringLiteral("   Сопротивление (Ом)   "));
  }

  // A tab is kept only when the channel's sensor class is its kind.
  void TabNeedsItsClass_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sensorClass");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ch1 Pt100, voltage") << 1 << 2 << kVoltage << false;
    QTest::newRow("ch2 thermocouple, resistance") << 2 << 3 << kResistance << false;
    QTest::newRow("ch1 voltage sensor, resistance") << 1 << 0 << kResistance << false;
    QTest::newRow("ch1 voltage sensor, voltage") << 1 << 0 << kVoltage << true;
    QTest::newRow("ch2 resistance sensor, resistance") << 2 << 1 << kResistance << true;
  }
  void TabNeedsItsClass() {
    QFETCH(int, channel);
    QFETCH(int, sensorClass);
    QFETCH(int, tab);
    QFETCH(bool, kept);
    SetClass(channel, sensorClass);
    Tabs(channel)->Tab(tab)->click();
    const QString classRead = QStringLiteral("10:2;%1;1").arg(channel + 3);
    if (kept) {
      QCOMPARE(f.Requests(), QStringList({classRead, "11:263;0;1;20"}));
      QVERIFY(f.Boxes().isEmpty());
      QCOMPARE(Tabs(channel)->TabIndex(), tab);
      // A click on the selected tab changes nothing and asks nothing.
      Tabs(channel)->Tab(tab)->click();
      QCOMPARE(f.Requests().size(), 2);
      QCOMPARE(Tabs(channel)->TabIndex(), tab);
    } else {
      QCOMPARE(f.Requests(), QStringList{classRead});
      QCOMPARE(f.Boxes(), QStringList{kMismatch});
      QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Warning);
      QCOMPARE(Tabs(channel)->TabIndex(), -1);
    }
    QVERIFY(FiveEnabled(channel, kept));
    QVERIFY(FiveEnabled(3 - channel, false));
    QVERIFY(f.AllUnlocked(channel == 1 && kept, channel == 2 && kept));
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QVERIFY(PortClosed());
  }

  // Stored factor 1, sample 100, measured 99.5: the factor of the worked
  // example, written as it is shown.
  void FactorExampleIsWritten() {
    Select(1, kVoltage);
    f.simulator().SetCalibrationFactor(8, 1.0f);
    Page()->CMSampleValue1Enter();
    QCOMPARE(f.Requests(), QStringList{"9:8"});
    QCOMPARE(Page()->DeviceCalibFactor(1), 1.0);
    Sample(1)->selectAll();
    QTest::keyClicks(Sample(1), "100");
    Measured(1)->setText("99.5");
    QCOMPARE(Factor(1)->text(), QStringLiteral("1.00502512562814"));

    f.simulator().ClearRequests();
    f.dialogs.QueueText(QStringLiteral("поверка"));
    Write(1)->click();
    // The factor is read back for the audit trail after the class check.
    QCOMPARE(f.Requests(), QStringList({"10:2;4;1", "9:8", "11:262;0;1;197", "8:8;1.00502512562814"}));
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("calibration.write"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(AuditChangeLines(entries[0]), QStringList{"voltage_factor 1 1.00502512562814"});
    QCOMPARE(entries[0].reason, QStringLiteral("поверка"));
    QCOMPARE(entries[0].outcome, QStringLiteral("done"));
    QCOMPARE(f.Boxes(), QStringList{kQuestion});
    QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Question);
    QCOMPARE(f.simulator().CalibrationFactor(8), 1.00502512562814f);
    QCOMPARE(Sample(1)->text(), QStringLiteral("100"));
    QCOMPARE(Factor(1)->text(), QStringLiteral("1.00502512562814"));
    QVERIFY(f.AllUnlocked(true, false));
  }

  void NoAnswerNoWrite() {
    Select(1, kVoltage);
    Factor(1)->setText("1.5");
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    Write(1)->click();
    QCOMPARE(f.Boxes(), QStringList{kQuestion});
    QVERIFY(f.Requests().isEmpty());
  }

  // The read button reads the factor of the tab and the channel's value;
  // the factor field follows at once.
  void ReadingFillsTheFields() {
    Select(2, kResistance);
    f.simulator().SetCalibrationFactor(4, 0.995f);
    f.simulator().SetLiveValue(2, 99.5);
    Sample(2)->setText("100");
    Read(2)->click();
    QCOMPARE(f.Requests(), QStringList({"10:2;5;1", "9:4", "1:2"}));
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Measured(2)->text(), QStringLiteral("99.500000"));
    QCOMPARE(Page()->DeviceCalibFactor(2), 0.995);
    QCOMPARE(Factor(2)->text(), QStringLiteral("1"));
    QVERIFY(f.AllUnlocked(false, true));
  }

  // One voltage factor serves both channels; resistance has one each.
  void FactorIndexes() {
    Select(1, kVoltage);
    Select(2, kVoltage);
    Page()->CMMeasuredValue1Enter();
    Page()->CMSampleValue2Enter();
    QCOMPARE(f.Requests(), QStringList({"9:8", "9:8"}));
    QCOMPARE(TCalibrationPage::FactorIndex(1, kResistance), 0);
    QCOMPARE(TCalibrationPage::FactorIndex(2, kResistance), 4);
  }

  // A reading of 0 (or no number) gives the factor "0", which is never sent.
  void ZeroMeasuredValue() {
    Select(1, kResistance);
    f.simulator().SetLiveValue(1, 0);
    Sample(1)->setText("100");
    Read(1)->click();
    QCOMPARE(Factor(1)->text(), QStringLiteral("0"));
    f.simulator().ClearRequests();
    f.dialogs.Clear();
    Write(1)->click();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Калибровочный коэффициент должен быть числом больше нуля.\r"
                                    "Проверьте образцовое и измеренное значения."});
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(f.simulator().CalibrationFactor(0), 1.0f);
  }

  void ChangeRule_data() {
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("factor");
    QTest::newRow("example") << 1.0 << "100" << "99.5" << "1.00502512562814";
    QTest::newRow("six decimals") << 1.0 << "100.000000" << "99.500000" << "1.00502512562814";
    QTest::newRow("stored factor scales") << 2.0 << "50" << "100" << "1";
    QTest::newRow("measured 0") << 1.0 << "100" << "0" << "0";
    QTest::newRow("measured empty") << 1.0 << "100" << "" << "0";
    QTest::newRow("sample a sign only") << 1.0 << "-" << "5" << "0";
    QTest::newRow("never read") << 0.0 << "100" << "99.5" << "0";
  }
  void ChangeRule() {
    QFETCH(double, stored);
    QFETCH(QString, sample);
    QFETCH(QString, measured);
    QFETCH(QString, factor);
    Page()->SetDeviceCalibFactor(2, stored);
    Sample(2)->setText(sample);
    Measured(2)->setText(measured);
    QCOMPARE(Factor(2)->text(), factor);
    QVERIFY(f.Requests().isEmpty());
  }

  // Each exit handler fills only its own emptied field.
  void EmptyFieldBecomesZero() {
    Factor(1)->setText("");
    Factor(2)->setText("");
    Page()->CMCalibFactor2Exit();
    QCOMPARE(Factor(2)->text(), QStringLiteral("0"));
    QCOMPARE(Factor(1)->text(), QString());
    Sample(1)->setText("");
    Page()->CMSampleValue1Exit();
    QCOMPARE(Sample(1)->text(), QStringLiteral("0"));
    Measured(1)->setText("12.5");
    Page()->CMMeasuredValue1Exit();
    QCOMPARE(Measured(1)->text(), QStringLiteral("12.5"));
  }

  void NothingWithoutATab() {
    Factor(1)->setText("1.5");
    Page()->CMRead1Click();
    Page()->CMWrite1Click();
    Page()->CMSampleValue1Enter();
    QVERIFY(f.Requests().isEmpty());
    QVERIFY(f.Boxes().isEmpty());
  }

  // A factor the instrument refuses is reported, not taken for written.
  void InstrumentErrors_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("box");
    QTest::newRow("write enable refused")
        << 11 << "262;" << "$8" << QStringList({"10:2;4;1", "9:8", "11:262;0;1;197"})
        << "ОШИБКА|Ошибка прибора ($8)\rЗапись запрещена";
    QTest::newRow("factor refused") << 8 << "" << "$50"
                                    << QStringList({"10:2;4;1", "9:8", "11:262;0;1;197", "8:8;1.5"})
                                    << "ОШИБКА|Ошибка прибора ($50)\rЗначение вне диапазона";
    QTest::newRow("class unreadable") << 10 << "2;4;1" << "$10" << QStringList{"10:2;4;1"}
                                      << "ОШИБКА|Ошибка прибора ($10)\rОшибка чтения";
  }
  void InstrumentErrors() {
    QFETCH(int, command);
    QFETCH(QString, prefix);
    QFETCH(QString, answer);
    QFETCH(QStringList, requests);
    QFETCH(QString, box);
    Select(1, kVoltage);
    Factor(1)->setText("1.5");
    f.simulator().AddOverride(command, prefix.toStdString(), answer.toStdString());
    f.dialogs.QueueText(QStringLiteral("поверка"));
    Write(1)->click();
    QCOMPARE(f.Requests(), requests);
    // A refused write is on record; a class that cannot be read wrote nothing.
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("calibration.write"));
    QCOMPARE(entries.size(), requests.size() > 1 ? 1 : 0);
    if (!entries.isEmpty()) QCOMPARE(entries[0].outcomeText, box.mid(7).replace('\r', ": "));
    QCOMPARE(f.Boxes(), QStringList({kQuestion, box}));
    QCOMPARE(f.simulator().CalibrationFactor(8), 1.0f);
    // A device error keeps the tab; no link check follows.
    QCOMPARE(Tabs(1)->TabIndex(), kVoltage);
    QVERIFY(f.AllUnlocked(true, false));
    QVERIFY(PortClosed());
  }

  void ReadingWithoutAValue() {
    Select(1, kResistance);
    f.simulator().AddOverride(1, "1", "XXX");
    Measured(1)->setText("5");
    Read(1)->click();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора (XXX)\rОтвет прибора не является числом"});
    QCOMPARE(Measured(1)->text(), QStringLiteral("5"));
  }

  // A failure of the line during a tab change takes the tab back before the
  // box, then the link is checked again.
  void LineFailsDuringTabChange() {
    SetClass(1, 0);
    f.simulator().SetSilent(true);
    Tabs(1)->Tab(kVoltage)->click();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-14)\rОшибка при приеме данных "
                                    "из COM-порта"});
    QCOMPARE(f.Requests(), QStringList({"10:2;4;1", "0:"}));
    QCOMPARE(Tabs(1)->TabIndex(), -1);
    QVERIFY(FiveEnabled(1, false));
    QVERIFY(f.AllUnlocked(false, false));
    QCOMPARE(f.window->Panel(0), QStringLiteral("Нет связи!"));
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QVERIFY(PortClosed());
  }

  // A lost link is checked before the port is opened; still lost, no
  // request of the handler goes out.
  void LostLinkIsRecheckedFirst() {
    Select(1, kVoltage);
    f.window->SetLinkUp(false);
    f.simulator().SetSilent(true);
    Page()->SetDeviceCalibFactor(1, 3);
    Page()->CMSampleValue1Enter();
    QCOMPARE(f.Requests(), QStringList({"0:", "0:"}));
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-14)\rОшибка при приеме данных "
                                    "из COM-порта"});
    QCOMPARE(Page()->DeviceCalibFactor(1), 3.0);
    QVERIFY(PortClosed());
  }

  // The tab sets are not locked with the exchange controls: a choice made
  // while a worker holds the port is taken back without an exchange.
  void NoTabChangeWhileAWorkerRuns() {
    SetClass(2, 1);
    TBusySlot stand(Shell().CurrentThread);
    Tabs(2)->Tab(kResistance)->click();
    stand.Release();
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(Tabs(2)->TabIndex(), -1);
    QCOMPARE(f.Boxes(), QStringList{"ПРЕДУПРЕЖДЕНИЕ|Идёт обмен с прибором.\rДождитесь его окончания и выберите "
                                    "вид величины снова."});
  }
};

QTEST_MAIN(CalibrationTest)
#include "measure_calibration_test.moc"
