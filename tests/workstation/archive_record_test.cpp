// SPDX-License-Identifier: GPL-3.0-or-later
// An archive record from its 64 digits to the eleven cells of the table:
// records written out by hand, the channel states, the formats of date, time
// and values, and records the tables do not foresee.
#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>

#include "archive_samples.h"
#include "instrument/archive_record.h"
#include "linkwire.h"

namespace {

// A record's 32 bytes as the instrument answers them.
QByteArray Hex(const Archive::TRecord& record) { return Archive::Encode(record).toHex().toUpper(); }

Archive::TRecord Sample() {
  Archive::TRecord r;
  r.channels[0] = {3, 6, 0x02, 23.5f};
  r.channels[1] = {12, 7, 0x03, -17.25f};
  r.day = 1, r.month = 1, r.year = 8;
  r.hour = 0, r.minute = 0, r.second = 0;
  r.objectName = "ABCDEFGHI";
  return r;
}

}  // namespace

class ArchiveRecordTest : public QObject {
  Q_OBJECT

 private slots:
  // Records written out by hand give the cells typed out for them, and the
  // library's CRC of their first 30 bytes is the one computed apart. Encode
  // gives back their bytes, so the cases below, which build their records
  // with it, build them right.
  void HandWrittenRecords_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < ArchiveSamples().size(); ++i)
      QTest::addRow("record %d", ArchiveSamples()[i].n) << i;
  }
  void HandWrittenRecords() {
    QFETCH(int, index);
    const TArchiveSample& sample = ArchiveSamples()[index];
    Archive::TRecord record;
    QVERIFY(Archive::Decode(sample.hex, &record));
    QCOMPARE(Archive::Cells(sample.n, record), sample.cells);
    QCOMPARE(record.crc, sample.crc);
    QByteArray bytes = QByteArray::fromHex(sample.hex);
    uint16_t length = 30;
    uint16_t crc = 0;
    QCOMPARE(EX_ArrayCRCWord(reinterpret_cast<uint8_t*>(bytes.data()), &length, &crc), 0);
    QCOMPARE(crc, sample.crc);
    // Bytes after the zero that ends a short name are not kept.
    const qsizetype kept = 20 + record.objectName.size();
    const QByteArray encoded = Archive::Encode(record);
    QCOMPARE(encoded.left(kept).toHex().toUpper(), bytes.left(kept).toHex().toUpper());
    QCOMPARE(encoded.mid(30).toHex().toUpper(), bytes.mid(30).toHex().toUpper());
  }

  void CellsOfAValidRecord() {
    Archive::TRecord record;
    QVERIFY(Archive::Decode(Hex(Sample()), &record));
    QCOMPARE(Archive::Cells(37, record),
             QStringList({"37", "Стр. 2 зап. 5", "ABCDEFGHI", "01.01.08 ", "00:00:00", "23.5000 °C", "Pt100 IEC(385)",
                          "3", "-17.2500 °C", "ТХА K", "12"}));
  }

  void PagesAndPlaces() {
    QCOMPARE(Archive::PageOf(1), 1);
    QCOMPARE(Archive::PlaceInPage(1), 1);
    QCOMPARE(Archive::PageOf(32), 1);
    QCOMPARE(Archive::PlaceInPage(32), 32);
    QCOMPARE(Archive::PageOf(33), 2);
    QCOMPARE(Archive::PlaceInPage(33), 1);
    QCOMPARE(Archive::PageOf(1024), 32);
    QCOMPARE(Archive::PlaceInPage(1024), 32);
  }

  // The high nibble of the state decides all three cells of a channel; the
  // low nibble names the unit.
  void ChannelStates_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<float>("value");
    QTest::addColumn<QStringList>("cells");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("off") << 0x82 << 6 << 1.0f << QStringList({"---", "---", "---"});
    QTest::newRow("mV") << 0x00 << 18 << 0.92f << QStringList({"0.9200 мВ", "Напряжение", "3"});
    QTest::newRow("Ohm") << 0x01 << 17 << 108.875f << QStringList({"108.8750 Ом", "Сопротивление", "3"});
    QTest::newRow("error 1") << 0x12 << 6 << 1.0f << QStringList({"ошибка", "Pt100 IEC(385)", "3"});
    QTest::newRow("error 9") << 0x92 << 6 << 1.0f << QStringList({"ошибка", "Pt100 IEC(385)", "3"});
    QTest::newRow("error 15") << 0xF2 << 6 << 1.0f << QStringList({"ошибка", "Pt100 IEC(385)", "3"});
    QTest::newRow("code 19") << 0x02 << 19 << 0.0f << QStringList({"0.0000 °C", "не подключен", "3"});
    // What the tables do not foresee is shown all the same.
    QTest::newRow("code 25") << 0x02 << 25 << 20.0f << QStringList({"20.0000 °C", "код 25", "3"});
    QTest::newRow("unit 7") << 0x07 << 6 << 20.0f << QStringList({"20.0000", "Pt100 IEC(385)", "3"});
    QTest::newRow("NaN") << 0x02 << 6 << nan << QStringList({"ошибка", "Pt100 IEC(385)", "3"});
    QTest::newRow("infinite") << 0x02 << 6 << std::numeric_limits<float>::infinity()
                              << QStringList({"ошибка", "Pt100 IEC(385)", "3"});
    QTest::newRow("rounding") << 0x02 << 6 << 0.00006f << QStringList({"0.0001 °C", "Pt100 IEC(385)", "3"});
    QTest::newRow("negative") << 0x02 << 6 << -0.1f << QStringList({"-0.1000 °C", "Pt100 IEC(385)", "3"});
  }
  void ChannelStates() {
    QFETCH(int, state);
    QFETCH(int, code);
    QFETCH(float, value);
    QFETCH(QStringList, cells);
    Archive::TRecord record = Sample();
    record.channels[0] = {3, code, state, value};
    Archive::TRecord decoded;
    QVERIFY(Archive::Decode(Hex(record), &decoded));
    QCOMPARE(Archive::Cells(1, decoded).mid(5, 3), cells);
  }

  void DatesTimesAndNames() {
    Archive::TRecord record = Sample();
    record.day = 31, record.month = 12, record.year = 25;
    record.hour = 23, record.minute = 59, record.second = 7;
    record.objectName = QByteArray("\xCE\xC1_1\0XYZ", 8);  // "ОБ_1", then a zero byte
    Archive::TRecord decoded;
    QVERIFY(Archive::Decode(Hex(record), &decoded));
    const QStringList cells = Archive::Cells(1024, decoded);
    QCOMPARE(cells[1], QStringLiteral("Стр. 32 зап. 32"));
    QCOMPARE(cells[2], QStringLiteral("ОБ_1"));
    QCOMPARE(cells[3], QStringLiteral("31.12.25 "));
    QCOMPARE(cells[4], QStringLiteral("23:59:07"));
    // Ten characters fill the field without a zero byte.
    record.objectName = "0123456789";
    QVERIFY(Archive::Decode(Hex(record), &decoded));
    QCOMPARE(Archive::ObjectName(decoded), QStringLiteral("0123456789"));
  }

  // Only the 64 digits of a record are a record; decimal digits alone are
  // hexadecimal digits too.
  void Answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("record");
    const QByteArray good = Hex(Sample());
    QTest::newRow("record") << good << true;
    QTest::newRow("lower case") << good.toLower() << true;
    QTest::newRow("decimal digits") << QByteArray(64, '7') << true;
    QTest::newRow("short") << good.left(62) << false;
    QTest::newRow("long") << good + "00" << false;
    QTest::newRow("odd") << good.left(63) << false;
    QTest::newRow("letter") << good.left(63) + "G" << false;
    QTest::newRow("error") << QByteArray("$5") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void Answers() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, record);
    Archive::TRecord decoded;
    QCOMPARE(Archive::Decode(answer, &decoded), record);
  }

  // The blank record: both channels off, 01.01.08 00:00:00, nine "*", and a
  // CRC that is right for its 30 bytes.
  void BlankRecord() {
    const QByteArray hex = Archive::BlankRecordHex();
    QCOMPARE(hex, QByteArray("00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3"));
    Archive::TRecord blank;
    QVERIFY(Archive::Decode(hex, &blank));
    QVERIFY(blank.channels[0].Off() && blank.channels[1].Off());
    QCOMPARE(Archive::ObjectName(blank), QStringLiteral("*********"));
    QByteArray bytes = QByteArray::fromHex(hex);
    uint16_t length = 30;
    uint16_t crc = 0;
    QCOMPARE(EX_ArrayCRCWord(reinterpret_cast<uint8_t*>(bytes.data()), &length, &crc), 0);
    QCOMPARE(crc, blank.crc);
  }
};

QTEST_GUILESS_MAIN(ArchiveRecordTest)
#include "archive_record_test.moc"
