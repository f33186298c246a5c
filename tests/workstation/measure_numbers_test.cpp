// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of a measurement run: answers rounded to 4 decimal places
// (an exact half to even, on the decimal digits as written), their texts,
// and the statistics of a channel.
#include <QTest>

#include "instrument/measurement_numbers.h"

class MeasureNumbersTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a reading as the instrument answers it with the text expected after rounding to
  // 4 decimals. An empty expected text means RoundReading must refuse the answer. "0.00025" is an
  // exact half, so it goes to the even digit and gives "0.0002", while "0.00035" goes up to
  // "0.0004".
  void Rounding_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");  // empty: no number
    QTest::newRow("more decimals") << "23.45678" << "23.4568";
    QTest::newRow("trailing zeros") << "20.5000" << "20.5";
    QTest::newRow("negative") << "-0.1" << "-0.1";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("tiny negative is no -0") << "-0.00004" << "0";
    QTest::newRow("half down to even") << "0.00025" << "0.0002";
    QTest::newRow("half up to even") << "0.00035" << "0.0004";
    QTest::newRow("half negative") << "-0.00015" << "-0.0002";
    QTest::newRow("half of a whole") << "1.00005" << "1";
    QTest::newRow("just above half") << "1.000050001" << "1.0001";
    QTest::newRow("carry to the integer") << "9999.99995" << "10000";
    QTest::newRow("exponent") << "2.5e-4" << "0.0002";
    QTest::newRow("blanks") << " 21.3 " << "21.3";
    QTest::newRow("comma") << "21,3" << "";
    QTest::newRow("gap") << "XXX" << "";
    QTest::newRow("error answer") << "$12" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("too long") << "123456789012345678901" << "";
  }
  // RoundReading reports whether the answer was a number and writes the rounded value as a whole
  // count of units. ReadingText turns that count back into text; the statistics rows show that
  // 200000 units read "20".
  void Rounding() {
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    qint64 units = 0;
    // The return value must match whether a text is expected, and units are checked only when
    // rounding succeeded.
    QCOMPARE(RoundReading(answer, &units), !shown.isEmpty());
    if (!shown.isEmpty()) QCOMPARE(ReadingText(units), shown);
  }

  // Values are in units of 0.0001, and the averages are the texts expected after each Add in turn.
  // (200000 + 210000) / 2 = 205000 gives "20.5", and 635000 / 3 = 211666.67 rounds to "21.1667".
  void Statistics_data() {
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QStringList>("averages");
    QTest::newRow("20, 21, 22.5") << QList<qint64>{200000, 210000, 225000}
                                  << QStringList({"20", "20.5", "21.1667"});
    // The mean of all values, not the rounded average averaged anew: that
    // would stay at 0.
    QTest::newRow("no drift") << QList<qint64>{0, 1, 1} << QStringList({"0", "0", "0.0001"});
    // The mean of -1 and -2 is -1.5 units, an exact half, so it rounds to the even -2 and reads
    // "-0.0002".
    QTest::newRow("negative half to even") << QList<qint64>{-1, -2} << QStringList({"-0.0001", "-0.0002"});
  }
  // The average is read after every Add, so the running mean is checked at each step. Minimum,
  // maximum, spread and current are checked once, against values worked out from the list itself.
  void Statistics() {
    QFETCH(QList<qint64>, values);
    QFETCH(QStringList, averages);
    TChannelStatistics s;
    QStringList seen;
    for (qint64 v : values) {
      s.Add(v);
      seen << ReadingText(s.Average());
    }
    QCOMPARE(seen, averages);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    QCOMPARE(s.Minimum(), *low);
    QCOMPARE(s.Maximum(), *high);
    QCOMPARE(s.Spread(), *high - *low);
    QCOMPARE(s.Current(), values.last());
  }
};

QTEST_MAIN(MeasureNumbersTest)
#include "measure_numbers_test.moc"
