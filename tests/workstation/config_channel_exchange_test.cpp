// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the configuration of the front channel page against
// the virtual instrument: the exact requests in order, what the page shows
// afterwards, user sensors of both types written and read back, the
// failures that end an operation, and the values refused before any request.
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

#include "config/channel_editor.h"
#include "config/coefficient_grid.h"
#include "config/configuration_page.h"
#include "instrument/number_format.h"
#include "platform/spin_edit.h"
#include "audit_entries.h"
#include "channel_controls.h"
#include "window_fixture.h"

namespace {

using Config = vks4250::VirtualInstrument::ChannelConfig;

// Turns a hex constant into the byte vector the simulator takes. QByteArray::fromHex skips
// characters that are not hex digits, so a mistyped constant gives a shorter vector rather than an
// error.
std::vector<uint8_t> Bytes(const QByteArray& hex) {
  const QByteArray bytes = QByteArray::fromHex(hex);
  return {bytes.begin(), bytes.end()};
}

// Gathers the text of rows 0 to Rows()-1, so two grids compare as lists. A different degree shows
// up as a different length: degree 1 gives two rows.
QStringList Rows(const TCoefficientGrid* grid) {
  QStringList rows;
  for (int row = 0; row < grid->Rows(); ++row) rows << grid->Value(row);
  return rows;
}

// The requests of reading channel n's user sensor block.
QStringList BlockReads(int memory) {
  // The block is fetched in six pieces. Before each read, a request to 264 carries the size of the
  // piece that follows, which is also the step to the next address: 256+20=276, 276+24=300, and so
  // on up to 372. That makes 20+4×24+4=120 bytes in twelve requests. The memory argument is
  // channel + 3 throughout, so channel 1 uses 4 and channel 2 uses 5.
  const QString m = QString::number(memory);
  return {"11:264;0;1;20", "10:256;" + m + ";4", "11:264;0;1;24", "10:276;" + m + ";4",
          "11:264;0;1;24", "10:300;" + m + ";4", "11:264;0;1;24", "10:324;" + m + ";4",
          "11:264;0;1;24", "10:348;" + m + ";4", "11:264;0;1;4",  "10:372;" + m + ";4"};
}

QStringList SingleReads(int memory) {
  const QString m = QString::number(memory);
  // Reads addresses 0, 1, 4 and 5. The writes below fill these same addresses with sensor code,
  // sensor number, precision and averaging. Address 2, the class, is not read when loading the
  // page.
  return {"10:0;" + m + ";1", "10:1;" + m + ";1", "10:4;" + m + ";1", "10:5;" + m + ";1"};
}

// What a channel's write reads back first for the audit trail: the four
// values, the class, and the user sensor block when one is written.
QStringList ReadBack(int memory, bool user) {
  // Puts the class read at address 2 after the four values, then the block reads only for a user
  // sensor: 5 requests without a block, 17 with one.
  return SingleReads(memory) + QStringList{"10:2;" + QString::number(memory) + ";1"} +
         (user ? BlockReads(memory) : QStringList());
}

// A ТП user sensor: direct degree 2, inverse degree 3, ranges -10..50 and
// -200..1300, R0 stored as 1.0.
const QByteArray kThermocoupleBlock =
    "AA0302030000803F000020C1000048C300004842"
    "0080A2440000003FD7A3C84117B7D1B80000000000000000"
    "000000000000000000000000000000000000000000000000"
    "0000000000000000C1CA213DACC52737A78470B100000000"
    "000000000000000000000000000000000000000000000000"
    "00000000";

}  // namespace

// Each slot drives the configuration page of a fresh window fixture against the simulator. It
// fills or presets channel editors, clicks a page button and waits for the worker. It then
// compares the logged requests, message boxes, field texts, simulator state and audit entries.
class ChannelExchangeTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TConfigurationPage* Page() { return f.window->Configuration; }
  TChannelEditor* Editor(int channel) { return ChannelEditor(Page(), channel); }
  // Tab index is channel - 1. The read and write buttons act on the channel whose tab is in front
  // when they are clicked, so tests call this before the click.
  void Front(int channel) { Control<QTabWidget>(Page(), "Channal")->setCurrentIndex(channel - 1); }
  QPushButton* Button(const char* name) { return Control<QPushButton>(Page(), name); }

  // Waits up to 20000 ms for the worker the click started. A failed wait is recorded, but only the
  // lambda returns, so the calling test goes on to its own checks.
  void Run(QPushButton* button) {
    button->click();
    [&] { QVERIFY(TWorker::WaitForWorkers(20000)); }();
  }

  // Every operation ends the same way, whatever happened.
  void VerifyEnded() {
    // Checked after successes and failures alike: every lock released, the shell's current thread
    // idle, and both status panels back to their idle texts.
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(f.window->Panel(2), QString());
  }

  // A user sensor typed into a page.
  void TypeUserSensor(TChannelEditor* e, int type) {
    // Code 16 is the user sensor entry: a channel holding 16 gets its block read and the user
    // group shown. Type 0 (ТС) gets R0, direct degree 3 with four coefficients and an inverse
    // range of 0..0. Type 1 (ТП) gets direct degree 2 with three coefficients and inverse degree 3
    // with four. A degree-n grid takes n+1 coefficients.
    e->SetSensor(16);
    e->SetUserSensorType(type);
    Field<TSpinEdit>(e, "Channal#SensorNumber")->setText("3");
    Field<TSpinEdit>(e, "Channal#Precision")->setText("2");
    Field<TSpinEdit>(e, "Channal#Averaging")->setText("4");
    if (type == 0) {
      Field<TSpinEdit>(e, "UserSensorR0#")->setText("100.000");
      e->SetDirectPower(3);
      Field<TSpinEdit>(e, "UserDirectRangeLeft#")->setText("80");
      Field<TSpinEdit>(e, "UserDirectRangeRight#")->setText("120");
      const char* values[] = {"0.1", "-2.5", "0", "0.001"};
      for (int k = 0; k < 4; ++k)
        Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->SetValue(k, values[k]);
      e->SetInversePower(1);
      Field<TSpinEdit>(e, "UserInverseRangeLeft#")->setText("0");
      Field<TSpinEdit>(e, "UserInverseRangeRight#")->setText("0.0000");
    } else {
      Field<TSpinEdit>(e, "UserSensorR0#")->setText("55.500");  // hidden, and not written for a ТП
      e->SetDirectPower(2);
      Field<TSpinEdit>(e, "UserDirectRangeLeft#")->setText("-10");
      Field<TSpinEdit>(e, "UserDirectRangeRight#")->setText("50");
      const char* direct[] = {"0.5", "25.08", "-0.0001"};
      for (int k = 0; k < 3; ++k)
        Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->SetValue(k, direct[k]);
      e->SetInversePower(3);
      Field<TSpinEdit>(e, "UserInverseRangeLeft#")->setText("-200");
      Field<TSpinEdit>(e, "UserInverseRangeRight#")->setText("1300");
      const char* inverse[] = {"0", "0.0395", "1e-5", "-3.5E-9"};
      for (int k = 0; k < 4; ++k)
        Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")->SetValue(k, inverse[k]);
    }
  }

 private slots:
  // QTest calls init and cleanup around every test function and every data row. Each case
  // therefore starts from a fresh window and simulator, and none depends on another's requests or
  // audit entries.
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  // A built-in sensor costs four reads; a code the list does not have
  // leaves it without a selection.
  void ReadBuiltInSensor_data() {
    // code is what the simulator holds and shown is the list index expected afterwards. For known
    // codes the index equals the code; codes 19 and 200 are not in the list and give -1.
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("shown");
    QTest::newRow("channel 1, Pt100") << 1 << 6 << 6;
    QTest::newRow("channel 2, voltage") << 2 << 18 << 18;
    QTest::newRow("channel 2, code 19") << 2 << 19 << -1;
    QTest::newRow("channel 1, code 200") << 1 << 200 << -1;
  }
  void ReadBuiltInSensor() {
    QFETCH(int, channel);
    QFETCH(int, code);
    QFETCH(int, shown);
    // Config fields run sensor code, sensor number, sensor class, precision, averaging, as the
    // write test's comparison shows. The class 3 stored here is never read.
    f.simulator().SetChannel(channel, Config{code, 42, 3, 2, 64});
    TChannelEditor* e = Editor(channel);
    // Presetting the user sensor proves the read replaces it and hides the user group.
    e->SetSensor(16);
    // Cleared so that the later check proves the read itself marks the project modified.
    Shell().ProjectModified = false;
    Front(channel);
    Run(Button("ReadChannalConf"));
    // Only the four single reads: a code other than 16 brings no class read and no block.
    QCOMPARE(f.Requests(), SingleReads(channel + 3));
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), shown);
    QVERIFY(Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    QCOMPARE(Field<TSpinEdit>(e, "Channal#SensorNumber")->text(), QStringLiteral("42"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Precision")->text(), QStringLiteral("2"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Averaging")->text(), QStringLiteral("64"));
    QVERIFY(Shell().ProjectModified);
    VerifyEnded();
  }

  // Channel 2's user sensor, while channel 1 holds another sensor; the page
  // in front changes while the reading runs.
  void ReadUserSensorOfChannel2() {
    // Code 16 makes the read fetch the block after the four values, all at memory 5.
    f.simulator().SetChannel(2, Config{16, 7, 3, 1, 10});
    QVERIFY(f.simulator().SetUserSensorBlock(2, Bytes(kThermocoupleBlock)));
    TChannelEditor* first = Editor(1);
    // Channel 1 is given a full ТС so that the final checks can show the read of channel 2 left
    // another editor alone.
    TypeUserSensor(first, 0);
    const QStringList firstRows = Rows(Field<TCoefficientGrid>(first, "UserDirectPolinomialCoefficients#"));
    TChannelEditor* e = Editor(2);
    // A value the read must overwrite: the block's R0 replaces it even though a ТП hides the
    // field.
    Field<TSpinEdit>(e, "UserSensorR0#")->setText("20.000");
    Front(2);
    // The front tab changes after the click but before the worker finishes. The requests still
    // address memory 5, so the target channel is the one in front at the click.
    Button("ReadChannalConf")->click();
    Front(1);
    QVERIFY(TWorker::WaitForWorkers(20000));

    QCOMPARE(f.Requests(), SingleReads(5) + BlockReads(5));
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), 16);
    QCOMPARE(Field<TSpinEdit>(e, "Channal#SensorNumber")->text(), QStringLiteral("7"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Precision")->text(), QStringLiteral("1"));
    QCOMPARE(Field<TSpinEdit>(e, "Channal#Averaging")->text(), QStringLiteral("10"));
    QVERIFY(!Field<QGroupBox>(e, "UserSensorGroup#")->isHidden());
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), 1);
    QVERIFY(!Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden());
    QVERIFY(Field<TSpinEdit>(e, "UserSensorR0#")->isHidden());
    // R0 is shown with three decimals, the ranges with four.
    QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->text(), QStringLiteral("1.000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectPolinomialPower#")->text(), QStringLiteral("2"));
    QCOMPARE(Field<TSpinEdit>(e, "UserInversePolinomialPower#")->text(), QStringLiteral("3"));
    // The shown direct range is the stored value times R0 (see ReadUnusualBlocks). R0 is 1 here,
    // so -10 and 50 show as stored.
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectRangeLeft#")->text(), QStringLiteral("-10.0000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectRangeRight#")->text(), QStringLiteral("50.0000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserInverseRangeLeft#")->text(), QStringLiteral("-200.0000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserInverseRangeRight#")->text(), QStringLiteral("1300.0000"));
    // Coefficients are single precision widened to double and shown with 15 significant digits.
    // 25.08 comes back as 25.0799999237061, and 1e-5 as 9.99999974737875E-6 with a capital E.
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")),
             QStringList({"0.5", "25.0799999237061", "-0.0000999999974737875"}));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")),
             QStringList({"0", "0.0395000018179417", "9.99999974737875E-6", "-3.50000006754669E-9"}));
    // Channel 1's page is as it was.
    QCOMPARE(Field<QComboBox>(first, "Channal#Sensor")->currentIndex(), 16);
    QCOMPARE(Field<QComboBox>(first, "UserSensorType#")->currentIndex(), 0);
    QCOMPARE(Rows(Field<TCoefficientGrid>(first, "UserDirectPolinomialCoefficients#")), firstRows);
    VerifyEnded();
  }

  // Blocks the program never writes: degrees past 11 fill twelve rows, a
  // class byte other than 2 or 3 leaves no type, laid out as ТП; a block
  // never written at all shows that it holds no numbers.
  void ReadUnusualBlocks_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("r0");
    // Degrees 12 and 255 are both shown as 11 and fill twelve rows each.
    QTest::newRow("ТС, degrees 12 and 255") << QByteArray("AA020CFF") << 0 << "2.000";
    // Class 255 is neither 2 nor 3, so no type is selected. The layout is still the ТП one:
    // inverse group shown, R0 hidden, and R0's text still takes the block's value.
    QTest::newRow("class 255") << QByteArray("AAFF0C0C") << -1 << "2.000";
  }
  void ReadUnusualBlocks() {
    QFETCH(QByteArray, head);
    QFETCH(int, type);
    // R0 = 2, ranges 0.5..1.5 (direct, times R0) and 3..4; coefficient k = k + 0.5.
    QByteArray block = QByteArray::fromHex(head) + QByteArray::fromHex("00000040") +
                       QByteArray::fromHex("0000003F000040400000C03F00008040");
    // Both coefficient sides get twelve floats, k + 0.5 for k = 0..11, copied byte for byte in the
    // host's order.
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 12; ++k) {
        const float value = float(k) + 0.5f;
        block += QByteArray(reinterpret_cast<const char*>(&value), 4);
      }
    // 4 head bytes + 4 for R0 + 16 for the two ranges + 2×48 for the coefficients = 120. This
    // matches the six pieces BlockReads fetches.
    QCOMPARE(block.size(), 120);
    f.simulator().SetChannel(1, Config{16, 1, 3, 1, 1});
    QVERIFY(f.simulator().SetUserSensorBlock(1, {block.begin(), block.end()}));
    TChannelEditor* e = Editor(1);
    // Preset to ТС so that the class 255 row proves the read clears the type.
    e->SetUserSensorType(0);
    Run(Button("ReadChannalConf"));
    // 4 single reads + 12 block requests.
    QCOMPARE(f.Requests().size(), 16);
    QVERIFY(f.Boxes().isEmpty());
    QTEST(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), "type");
    QCOMPARE(Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden(), type == 0);
    QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->isHidden(), type != 0);
    QTEST(Field<TSpinEdit>(e, "UserSensorR0#")->text(), "r0");
    // The shown direct range is the stored value times R0: 0.5×2 = 1 and 1.5×2 = 3. The inverse
    // range is shown as stored, 3. This holds for the class 255 row too.
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectRangeLeft#")->text(), QStringLiteral("1.0000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectRangeRight#")->text(), QStringLiteral("3.0000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserInverseRangeLeft#")->text(), QStringLiteral("3.0000"));
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectPolinomialPower#")->text(), QStringLiteral("11"));
    QCOMPARE(Field<TSpinEdit>(e, "UserInversePolinomialPower#")->text(), QStringLiteral("11"));
    const QStringList values = {"0.5", "1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5", "8.5", "9.5", "10.5", "11.5"};
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")), values);
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")), values);
  }

  void ReadBlockNeverWritten() {
    f.simulator().SetChannel(1, Config{16, 1, 3, 1, 1});  // the factory block: all 0xFF
    TChannelEditor* e = Editor(1);
    Run(Button("ReadChannalConf"));
    QVERIFY(f.Boxes().isEmpty());
    // With the class byte neither 2 nor 3, the type stays empty and the ТП layout applies. The
    // degree bytes give twelve rows, as in ReadUnusualBlocks.
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), -1);
    QVERIFY(!Field<QGroupBox>(e, "UserInversePolinomGroup#")->isHidden());
    QCOMPARE(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->Rows(), 12);
    // All-ones bytes make a single-precision NaN, which the fields show as holding no number. This
    // is checked on a range, on R0 and on the last inverse coefficient.
    QVERIFY(!Field<TSpinEdit>(e, "UserDirectRangeLeft#")->HasNumber());
    QVERIFY(!Field<TSpinEdit>(e, "UserSensorR0#")->HasNumber());
    double value = 0;
    QVERIFY(!ParseNumber(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#")->Value(11), value));
  }

  // The first failure ends the reading: an error answer, a number that is
  // not whole, a block piece too short or not hexadecimal. Fields read
  // before it keep their new values; the user sensor changes only whole.
  void ReadFailures_data() {
    // prefix picks the read request whose answer is replaced by answer. requests counts the log up
    // to and including the failing request, and sensor is the list index left on the page.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("sensor");
    // An answer the instrument gave without an error of its own.
    const QString unusable = QStringLiteral("Неверный формат ответа прибора");
    // Request 10 is the third piece, read at 300. The four values were already read, so the sensor
    // stays 16.
    QTest::newRow("$5 to a piece") << "300;5;4"
                                   << "$5"
                                   << "Ошибка прибора ($5)\rАдрес больше допустимого" << 10 << 16;
    QTest::newRow("no whole number") << "1;5;1"
                                     << "12.5"
                                     << "Ошибка прибора (12.5)\r" + unusable << 2 << 16;
    // The very first request fails, so the preset sensor 5 stays.
    QTest::newRow("letters") << "0;5;1"
                             << "abc"
                             << "Ошибка прибора (abc)\r" + unusable << 1 << 5;
    // Even $0, whose text in the box says there is no error, ends the reading at the third
    // request.
    QTest::newRow("$0 to a read") << "4;5;1"
                                  << "$0"
                                  << "Ошибка прибора ($0)\rНет ошибок" << 3 << 16;
    // The 8th request, the second piece: four hex characters are too few for a piece.
    QTest::newRow("piece too short") << "276;5;4"
                                     << "ABCD"
                                     << "Ошибка прибора (ABCD)\r" + unusable << 8 << 16;
    // The last of sixteen requests fails. Every value and five pieces had arrived, yet the user
    // sensor fields keep their defaults.
    QTest::newRow("piece not hex") << "372;5;4"
                                   << "0000000G"
                                   << "Ошибка прибора (0000000G)\r" + unusable << 16 << 16;
  }
  void ReadFailures() {
    QFETCH(QString, prefix);
    QFETCH(QString, answer);
    QFETCH(int, requests);
    f.simulator().SetChannel(2, Config{16, 7, 3, 1, 10});
    QVERIFY(f.simulator().SetUserSensorBlock(2, Bytes(kThermocoupleBlock)));
    // Overrides the answer to command 10, the read, for the request matching prefix.
    f.simulator().AddOverride(10, prefix.toStdString(), answer.toStdString());
    TChannelEditor* e = Editor(2);
    // Preset to 5, which only the "letters" row keeps, since its first request fails before the
    // code is read.
    e->SetSensor(5);
    Front(2);
    Run(Button("ReadChannalConf"));
    // The log stops at the failing request: nothing is sent after a failure.
    QCOMPARE(f.Requests(), (SingleReads(5) + BlockReads(5)).mid(0, requests));
    QFETCH(QString, box);
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|" + box});
    QTEST(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), "sensor");
    // The user sensor fields are untouched.
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), 0);
    // Type 0, degree 1 and two zero rows are the editor's untouched defaults. They hold in every
    // row, including the one where only the last piece failed.
    QCOMPARE(Field<TSpinEdit>(e, "UserDirectPolinomialPower#")->text(), QStringLiteral("1"));
    QCOMPARE(Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")), QStringList({"0", "0"}));
    VerifyEnded();
    // A device error needs no new link check.
    QVERIFY(!f.Requests().contains("0:"));
  }

  // A built-in sensor: four values and the class the sensor implies, no block.
  void WriteBuiltInSensor_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sensorClass");
    QTest::newRow("ТХА K to channel 2") << 2 << 7 << 3;
    QTest::newRow("100М (1,428) to channel 1") << 1 << 2 << 2;
    QTest::newRow("resistance to channel 1") << 1 << 17 << 1;
    QTest::newRow("voltage to channel 2") << 2 << 18 << 0;
  }
  // Writes come after the confirmation and the read-back. The four values go to addresses 0, 1, 4
  // and 5, then the class the sensor implies goes to address 2, last. The rows map code 7 to class
  // 3, 2 to 2, 17 to 1 and 18 to 0.
  void WriteBuiltInSensor() {
    QFETCH(int, channel);
    QFETCH(int, code);
    QFETCH(int, sensorClass);
    TChannelEditor* e = Editor(channel);
    e->SetSensor(code);
    Field<TSpinEdit>(e, "Channal#SensorNumber")->setText("12");
    Field<TSpinEdit>(e, "Channal#Precision")->setText("2");
    Field<TSpinEdit>(e, "Channal#Averaging")->setText("10");
    // Taken before the write so the audit lines can be checked against the values the read-back
    // found.
    const Config before = f.simulator().Channel(channel);
    Front(channel);
    Run(Button("WriteChannalConf"));
    const QString m = QString::number(channel + 3);
    QCOMPARE(f.Requests(),
             ReadBack(channel + 3, false) +
                 QStringList({QStringLiteral("11:0;%1;1;%2").arg(m).arg(code), "11:1;" + m + ";1;12",
                              "11:4;" + m + ";1;2", "11:5;" + m + ";1;10",
                              QStringLiteral("11:2;%1;1;%2").arg(m).arg(sensorClass)}));
    // Exactly one message: the yes/no question asked before any request, after which the write
    // goes ahead.
    const auto messages = f.dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title + "|" + messages[0].text, QStringLiteral("Подтверждение|Записать конфигурацию канала?"));
    QCOMPARE(messages[0].icon, TMsgIcon::Question);
    QCOMPARE(messages[0].buttons, TMsgButtons::YesNo);
    QCOMPARE(f.simulator().Channel(channel), (Config{code, 12, sensorClass, 2, 10}));
    VerifyEnded();
    // The entry: each value as it was and as written.
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("channel.write"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].outcome, QStringLiteral("done"));
    const QString ch = QStringLiteral("ch%1.").arg(channel);
    // One line per value, in request order, each name prefixed with the channel and holding the
    // old then the new value.
    QCOMPARE(AuditChangeLines(entries[0]),
             QStringList({QStringLiteral("%1sensor %2 %3").arg(ch).arg(before.sensorCode).arg(code),
                          QStringLiteral("%1sensor_number %2 12").arg(ch).arg(before.sensorNumber),
                          QStringLiteral("%1precision %2 2").arg(ch).arg(before.precision),
                          QStringLiteral("%1averaging %2 10").arg(ch).arg(before.averaging),
                          QStringLiteral("%1sensor_class %2 %3").arg(ch).arg(before.sensorClass).arg(sensorClass)}));
  }

  void WriteAnsweredNo() {
    // The No answer stops the operation before the read-back, so not one request is sent and the
    // worker ends idle.
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    Button("WriteChannalConf")->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
    QVERIFY(f.Requests().isEmpty());
    QVERIFY(!Shell().CurrentThread.Busy());
  }

  // A user sensor of each type, written and read back into a page reset to
  // its defaults: the same fields within single precision.
  void WriteAndReadBackUserSensor_data() {
    // pieces holds the hex text expected in each of the six block writes.
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("ТС to channel 1") << 1 << 0
                                     << QStringList{"AA0203010000C842CDCC4C3F000000009A99993F",
                                                    "00000000CDCCCC3D000020C0000000006F12833A00000000",
                                                    QString(48, '0'),
                                                    QString(48, '0'),
                                                    QString(48, '0'),
                                                    "00000000"};
    QStringList thermocouple;
    // Each piece's expected text is cut from kThermocoupleBlock at two hex characters per byte.
    // Typing that ТП sensor must therefore reproduce the constant byte for byte.
    for (const auto& piece : UserSensorBlock::kPieces)
      thermocouple << QString::fromLatin1(kThermocoupleBlock.mid(2 * piece.offset, 2 * piece.length));
    QTest::newRow("ТП to channel 2") << 2 << 1 << thermocouple;
  }
  void WriteAndReadBackUserSensor() {
    QFETCH(int, channel);
    QFETCH(int, type);
    QFETCH(QStringList, pieces);
    TChannelEditor* e = Editor(channel);
    TypeUserSensor(e, type);
    QStringList typed;
    // The texts as typed, kept for comparison after the round trip. Their order must match the one
    // used for the read further down.
    for (const TSpinEdit* field :
         {Field<TSpinEdit>(e, "UserDirectRangeLeft#"), Field<TSpinEdit>(e, "UserDirectRangeRight#"),
          Field<TSpinEdit>(e, "UserInverseRangeLeft#"), Field<TSpinEdit>(e, "UserInverseRangeRight#")})
      typed << field->text();
    typed << Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#"))
          << Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#"));
    Front(channel);
    Run(Button("WriteChannalConf"));

    const QString m = QString::number(channel + 3);
    // Values from TypeUserSensor: code 16, number 3, precision 2, averaging 4, then class type +
    // 2, which is 2 for ТС and 3 for ТП.
    QStringList expected = {"11:0;" + m + ";1;16", "11:1;" + m + ";1;3", "11:4;" + m + ";1;2", "11:5;" + m + ";1;4",
                            QStringLiteral("11:2;%1;1;%2").arg(m).arg(type + 2)};
    // After the class come the six pieces, each written at its own address with its hex text.
    for (int i = 0; i < 6; ++i)
      expected << QStringLiteral("11:%1;%2;4;%3").arg(UserSensorBlock::kPieces[size_t(i)].address).arg(m, pieces[i]);
    QCOMPARE(f.Requests(), ReadBack(channel + 3, true) + expected);
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|Записать конфигурацию канала?"});
    // The block in the entry: the whole image before and as written.
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("channel.write"));
    QCOMPARE(entries.size(), 1);
    // Index 5 is the change after the five value lines. QList::value returns a default entry when
    // the index is missing, so a short list fails the name comparison instead of reading out of
    // range.
    const History::TAuditChange block = entries[0].changes.value(5);
    QCOMPARE(block.name, QStringLiteral("ch%1.user_sensor").arg(channel));
    // after is the whole image, the six pieces joined. before, taken in the read-back, has the
    // same length.
    QCOMPARE(block.after, pieces.join(QString()));
    QCOMPARE(block.before.size(), block.after.size());
    QCOMPARE(f.simulator().Channel(channel), (Config{16, 3, type + 2, 2, 4}));

    // Resets the page, then clears the log so that only the read's requests are compared.
    Button("SetDefaultChannalConfiguration")->click();
    f.simulator().ClearRequests();
    Run(Button("ReadChannalConf"));
    QCOMPARE(f.Requests(), SingleReads(channel + 3) + BlockReads(channel + 3));
    QCOMPARE(Field<QComboBox>(e, "Channal#Sensor")->currentIndex(), 16);
    QCOMPARE(Field<QComboBox>(e, "UserSensorType#")->currentIndex(), type);
    // A ТС writes R0 and reads back 100.000. A ТП does not write the typed 55.500, so the block's
    // R0 of 1 shows as 1.000.
    QCOMPARE(Field<TSpinEdit>(e, "UserSensorR0#")->text(),
             type == 0 ? QStringLiteral("100.000") : QStringLiteral("1.000"));
    QStringList read;
    for (const TSpinEdit* field :
         {Field<TSpinEdit>(e, "UserDirectRangeLeft#"), Field<TSpinEdit>(e, "UserDirectRangeRight#"),
          Field<TSpinEdit>(e, "UserInverseRangeLeft#"), Field<TSpinEdit>(e, "UserInverseRangeRight#")})
      read << field->text();
    read << Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#"))
         << Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#"));
    QCOMPARE(read.size(), typed.size());
    // Texts differ in form, such as "-10" against "-10.0000", so each pair is compared as numbers
    // within a relative 1e-6, and at least 1e-6 absolute. 25.08 read back as 25.0799999237061 is
    // off by about 7.6e-8, well below 2.508e-5.
    for (int i = 0; i < typed.size(); ++i) {
      double was = 0;
      double is = 0;
      QVERIFY(ParseNumber(typed[i], was));
      QVERIFY2(ParseNumber(read[i], is), qPrintable(read[i]));
      QVERIFY2(std::fabs(is - was) <= 1e-6 * std::max(1.0, std::fabs(was)), qPrintable(typed[i] + " / " + read[i]));
    }
    // 0.1 comes back as the single-precision value it is.
    if (type == 0)
      QCOMPARE(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->Value(0),
               QStringLiteral("0.100000001490116"));
    VerifyEnded();
  }

  // An error answer inside the block: the earlier pieces are in the
  // instrument, the later ones are not.
  void WriteFailsInsideTheBlock() {
    TChannelEditor* e = Editor(1);
    TypeUserSensor(e, 0);
    // Command 11, the write, fails on the fourth piece, at 324 for memory 4.
    f.simulator().AddOverride(11, "324;4;4", "$9");
    const std::vector<uint8_t> before = f.simulator().UserSensorBlock(1);
    Run(Button("WriteChannalConf"));
    const QStringList requests = f.Requests();
    // 17 read-back requests, then 5 value writes and 4 pieces, the fourth being the refused one.
    // The pieces at 348 and 372 are never sent.
    QCOMPARE(requests.size(), ReadBack(4, true).size() + 9);
    QVERIFY(requests.last().startsWith("11:324;4;4;"));
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("channel.write"));
    QCOMPARE(entries.size(), 1);
    // The entry is still recorded, with outcome refused.
    QCOMPARE(entries[0].outcome, QStringLiteral("refused"));
    QCOMPARE(f.Boxes(),
             QStringList({"Подтверждение|Записать конфигурацию канала?", "ОШИБКА|Ошибка прибора ($9)\rОшибка записи"}));
    const std::vector<uint8_t> after = f.simulator().UserSensorBlock(1);
    // The first three pieces, 20+24+24 = 68 bytes, reached the block, its first byte among them.
    // From byte 68 on, the block is unchanged.
    QCOMPARE(after[0], uint8_t(0xAA));
    QCOMPARE(std::vector<uint8_t>(after.begin() + 68, after.end()),
             std::vector<uint8_t>(before.begin() + 68, before.end()));
    VerifyEnded();
  }

  // A value the instrument cannot take is refused before the first
  // request, with the field named; the instrument stays as it was.
  void RefusedValues_data() {
    // field names the target: "direct N" or "inverse N" for a grid row, or "type" or "sensor" to
    // clear a selection. Otherwise it is a spin edit's object name, carrying the channel number
    // where the Field lookups use '#'.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    const QString nothing = QStringLiteral("В прибор ничего не записано.");
    const QString dot = QStringLiteral("\rВведите число с точкой в качестве десятичного разделителя (например, 0.5). ");
    // Channel 1 is typed as a ТС and channel 2 as a ТП. The row index after "direct" or "inverse"
    // is the number the message gives.
    QTest::newRow("comma") << 1 << "direct 2"
                           << "1,5"
                           << "Канал 1, коэффициент 2 прямого полинома: «1,5» — не число." + dot + nothing;
    QTest::newRow("empty cell") << 2 << "inverse 3"
                                << ""
                                << "Канал 2, коэффициент 3 обратного полинома: «» — не число." + dot + nothing;
    QTest::newRow("letters in a range") << 1 << "UserDirectRangeRight1"
                                        << "12a"
                                        << "Канал 1, конец диапазона прямого преобразования: «12a» — не число." + dot +
                                               nothing;
    QTest::newRow("empty range") << 2 << "UserInverseRangeLeft2"
                                 << ""
                                 << "Канал 2, начало диапазона обратного преобразования: «» — не число." + dot +
                                        nothing;
    // 1e39 is beyond the largest single-precision value, so it gets its own message rather than
    // the not-a-number one.
    QTest::newRow("beyond single") << 2 << "direct 0"
                                   << "1e39"
                                   << "Канал 2, коэффициент 0 прямого полинома: «1e39» — значение слишком велико "
                                      "для прибора.\r" +
                                          nothing;
    // R0 is tested on channel 1 only, the ТС, since a ТП does not write R0.
    QTest::newRow("R0 of a ТС emptied") << 1 << "UserSensorR01"
                                        << ""
                                        << "Канал 1, R0: «» — нужно число от 0.001 до 9999.\r" + nothing;
    QTest::newRow("averaging emptied") << 2 << "Channal2Averaging"
                                       << ""
                                       << "Канал 2, усреднения: «» — нужно целое число от 1 до 100.\r" + nothing;
    QTest::newRow("no type") << 1 << "type"
                             << ""
                             << "Канал 1: не выбран тип пользовательского датчика.\rВыберите «ТС» или «ТП». " + nothing;
    QTest::newRow("no sensor") << 2 << "sensor"
                               << ""
                               << "Канал 2: не выбран датчик.\rВыберите датчик из списка. " + nothing;
  }
  void RefusedValues() {
    QFETCH(int, channel);
    QFETCH(QString, field);
    QFETCH(QString, text);
    TChannelEditor* e = Editor(channel);
    // Channel 1 gets a ТС and channel 2 a ТП, valid except for the one field changed below.
    TypeUserSensor(e, channel == 1 ? 0 : 1);
    if (field.startsWith("direct ") || field.startsWith("inverse ")) {
      auto* grid = field.startsWith("direct") ? Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")
                                              : Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#");
      grid->SetValue(field.section(' ', 1).toInt(), text);
    } else if (field == "type") {
      e->SetUserSensorType(-1);
    } else if (field == "sensor") {
      e->SetSensor(-1);
    } else {
      // Searched across the whole window by object name, so the name must carry the channel
      // number.
      f.window->findChild<TSpinEdit*>(field)->setText(text);
    }
    // Copies taken before the write and compared afterwards, to show nothing in the instrument
    // changed.
    const Config config = f.simulator().Channel(channel);
    const std::vector<uint8_t> block = f.simulator().UserSensorBlock(channel);
    Front(channel);
    Run(Button("WriteChannalConf"));
    QFETCH(QString, box);
    // The question comes first, then the refusal with a warning icon, and not one request, not
    // even the read-back. Values are checked after confirming but before any exchange.
    QCOMPARE(f.Boxes(), QStringList({"Подтверждение|Записать конфигурацию канала?", "ОШИБКА|" + box}));
    QCOMPARE(f.dialogs.Messages().last().icon, TMsgIcon::Warning);
    QVERIFY(f.Requests().isEmpty());
    QVERIFY(f.simulator().Channel(channel) == config);
    QVERIFY(f.simulator().UserSensorBlock(channel) == block);
    VerifyEnded();
  }

  // Fields of the user sensor do not matter for another sensor.
  void BuiltInSensorIgnoresUserFields() {
    // A ТС is typed, one of its cells is made invalid, then sensor 6 is chosen over it.
    TChannelEditor* e = Editor(1);
    TypeUserSensor(e, 0);
    Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#")->SetValue(1, "x");
    e->SetSensor(6);
    Run(Button("WriteChannalConf"));
    // 5 read-back requests and 5 writes, with no block; the "x" left in the grid raises no
    // refusal.
    QCOMPARE(f.Requests().size(), ReadBack(4, false).size() + 5);
    QCOMPARE(f.simulator().Channel(1).sensorCode, 6);
  }
};

// QTEST_MAIN supplies main, which creates the application and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ChannelExchangeTest)
#include "config_channel_exchange_test.moc"
