// SPDX-License-Identifier: GPL-3.0-or-later
// The user sensor block image: its layout, the R0 scaling, the limits of
// the degrees and the hex pieces it travels in.
#include <QTest>

#include "instrument/user_sensor_block.h"

using namespace UserSensorBlock;

namespace {

// Decodes the hex into the front of a zeroed image, so every byte past the given digits stays 0; a
// four-byte head leaves the rest of the block zero.
TImage FromHex(const char* hex) {
  const QByteArray bytes = QByteArray::fromHex(hex);
  TImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return image;
}

// Joins the hex of each piece in the order of kPieces, which run from offset 0 to kSize without a
// gap, so the result is the whole image in hex.
QByteArray AllPieces(const TImage& image) {
  QByteArray hex;
  for (const TPiece& piece : kPieces) hex += PieceHex(image, piece);
  return hex;
}

}  // namespace

class UserSensorBlockTest : public QObject {
  Q_OBJECT

 private slots:
  // Each piece starts where the one before it ended, at instrument address 256 plus its offset;
  // for example, offset 8 is address 264.
  void PiecesCoverTheBlockOnce() {
    int next = 0;
    for (const TPiece& piece : kPieces) {
      QCOMPARE(piece.offset, next);
      QCOMPARE(piece.address, 256 + piece.offset);
      next += piece.length;
    }
    QCOMPARE(next, kSize);
  }

  // A ТС with R0 = 100 stores its direct range divided by R0; the
  // coefficients above the degree are zero whatever the editor held.
  void EncodesAResistanceThermometer() {
    TUserSensor s;
    s.type = 0;
    s.r0 = 100;
    s.direct = {3, 80, 120, {0.1, -2.5, 0, 0.001, 7, 7}};
    s.inverse = {1, 0, 0, {}};
    // Head AA 02 03 01 holds the marker, class 2 and the degrees 3 and 1. Then R0 is 100
    // (0000C842), the direct left 0.8 at offset 8 and right 1.2 at offset 16 (80 and 120 divided
    // by 100), and the inverse limits at 12 and 20. The direct coefficients from offset 24 are
    // 0.1, -2.5, 0 and 0.001, with the 7s zeroed.
    const QByteArray expected =
        "AA0203010000C842CDCC4C3F000000009A99993F"
        "00000000CDCCCC3D000020C0000000006F12833A00000000" +
        QByteArray(48 * 3, '0') + "00000000";
    QCOMPARE(AllPieces(Encode(s)), expected);
  }

  // A ТП stores R0 = 1.0 and its direct range as it stands.
  void EncodesAThermocouple() {
    TUserSensor s;
    s.type = 1;
    s.r0 = 55.5;
    s.direct = {2, -10, 50, {0.5, 25.08, -0.0001}};
    s.inverse = {3, -200, 1300, {0, 0.0395, 1e-5, -3.5e-9}};
    const TImage image = Encode(s);
    // Class byte 3, R0 stored as 1.0, then direct left -10, inverse left -200 and direct right 50,
    // none of them divided.
    QCOMPARE(PieceHex(image, kPieces[0]), QByteArray("AA0302030000803F000020C1000048C300004842"));
    QCOMPARE(FloatAt(image, 4), 1.0f);
    // The inverse coefficients start at 72, after the 24-byte header and twelve direct floats.
    QCOMPARE(FloatAt(image, 72 + 4 * 3), -3.5e-9f);
  }

  void DecodesWhatItEncodes() {
    TUserSensor s;
    s.type = 0;
    s.r0 = 100;
    s.direct = {11, 80, 120, {}};
    for (int k = 0; k < kCoefficients; ++k) s.direct.coefficients[size_t(k)] = 0.1 * (k + 1);
    s.inverse = {2, -1.5, 2.5, {1, 2, 3}};
    const TUserSensor d = Decode(Encode(s));
    QCOMPARE(d.type, 0);
    QCOMPARE(d.direct.power, 11);
    QCOMPARE(d.inverse.power, 2);
    QCOMPARE(d.r0, 100.0);
    QCOMPARE(float(d.direct.left), 80.0f);
    QCOMPARE(float(d.direct.right), 120.0f);
    QCOMPARE(d.inverse.left, -1.5);
    // Coefficients travel as floats, so 1.2 returns as double(1.2f). Inverse degree 2 keeps no
    // coefficient 3.
    QCOMPARE(d.direct.coefficients[11], double(1.2f));
    QCOMPARE(d.inverse.coefficients[3], 0.0);
  }

  // Class bytes other than 2 and 3 give no type; degrees above 11 are 11.
  void DecodesUnusualBytes_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("direct");
    QTest::addColumn<int>("inverse");
    QTest::newRow("ТП, degrees 12 and 200") << QByteArray("AA030CC8") << 1 << 11 << 11;
    QTest::newRow("class 1") << QByteArray("AA010101") << -1 << 1 << 1;
    QTest::newRow("never written") << QByteArray("FFFFFFFF") << -1 << 11 << 11;
    // Byte 0 is not AA, yet class 2 still gives type 0.
    QTest::newRow("degree 0, marker ignored") << QByteArray("00020003") << 0 << 0 << 3;
  }
  void DecodesUnusualBytes() {
    QFETCH(QByteArray, head);
    QFETCH(int, type);
    QFETCH(int, direct);
    QFETCH(int, inverse);
    const TUserSensor d = Decode(FromHex(head.constData()));
    QCOMPARE(d.type, type);
    QCOMPARE(d.direct.power, direct);
    QCOMPARE(d.inverse.power, inverse);
  }

  void StoresReadPieces_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("stored");
    QTest::newRow("capital") << QByteArray("AA0203010000C842") << true;
    QTest::newRow("small") << QByteArray("aa0203010000c842") << true;
    QTest::newRow("longer") << QByteArray("AA0203010000C84200") << true;
    // Fewer than 16 digits for an 8-byte piece is refused and leaves the image as it was. Digits
    // past the sixteenth are accepted.
    QTest::newRow("one digit short") << QByteArray("AA0203010000C84") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not hex") << QByteArray("AA02030100G0C842") << false;
    QTest::newRow("blank") << QByteArray("AA020301 000C842") << false;
  }
  void StoresReadPieces() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, stored);
    TImage image{};
    image.fill(0x55);
    // Offset 8, length 8: only bytes 8 to 15 may change. The 0x55 guards at 7 and 16 show that
    // nothing outside the piece is written.
    const TPiece piece{264, 8, 8};
    QCOMPARE(StorePieceHex(image, piece, answer), stored);
    QCOMPARE(image[7], uint8_t(0x55));
    QCOMPARE(image[16], uint8_t(0x55));
    QCOMPARE(image[8], stored ? uint8_t(0xAA) : uint8_t(0x55));
    QCOMPARE(image[15], stored ? uint8_t(0x42) : uint8_t(0x55));
  }
};

QTEST_APPLESS_MAIN(UserSensorBlockTest)
#include "config_user_sensor_block_test.moc"
