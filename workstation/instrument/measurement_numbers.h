// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of a measurement run. Every value the page shows is a reading
// rounded to 4 decimal places, so it is kept exactly as a whole number of
// ten-thousandths ("units"): sums, averages, minimum, maximum and spread are
// then exact, and their texts never show binary noise ("0.30000000000000004").
#pragma once

#include <QString>
#include <QtGlobal>

// The answer text as a decimal number ("." separator, exponent allowed)
// rounded to 4 decimal places, an exact half going to the even neighbour, in
// ten-thousandths. False when the text is no number or too large to hold.
bool RoundReading(const QString& text, qint64* units);
// The shown text: fixed point, no trailing zeros ("23.4568", "20.5",
// "-0.1", "0").
QString ReadingText(qint64 units);
inline double ReadingValue(qint64 units) { return static_cast<double>(units) / 10000.0; }

// The five statistics of one channel over the values of a run. Kept as the
// run goes, so a sample costs the same however long the run is.
class TChannelStatistics {
 public:
  void Reset() { *this = TChannelStatistics(); }
  void Add(qint64 units);

  qint64 Count() const { return count_; }
  qint64 Current() const { return current_; }
  // The mean of all values, rounded to 4 decimal places (half to even).
  qint64 Average() const;
  qint64 Minimum() const { return minimum_; }
  qint64 Maximum() const { return maximum_; }
  qint64 Spread() const { return maximum_ - minimum_; }

 private:
  qint64 count_ = 0;
  qint64 sum_ = 0;
  qint64 current_ = 0;
  qint64 minimum_ = 0;
  qint64 maximum_ = 0;
};
