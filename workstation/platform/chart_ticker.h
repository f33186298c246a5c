// SPDX-License-Identifier: GPL-3.0-or-later
// Ticks and labels of a chart axis: labels never closer than the axis's
// increment (the bottom axis counts rows, so its labels stay on whole
// numbers), a fixed number of minor ticks where asked, and the program's
// label format "#,##0.######": "." before the decimals, at most `decimals`
// of them without trailing zeros, thousands set apart by a no-break space
// (the Russian grouping; "," would read as a decimal comma).
#pragma once

#include <qcustomplot.h>

class TChartTicker : public QCPAxisTicker {
 public:
  // minorTicks < 0: as many as suit the step.
  TChartTicker(double increment, int minorTicks, int decimals);

  // The label of one value.
  static QString Label(double value, int decimals);

 protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

 private:
  double increment_;
  int minorTicks_;
  int decimals_;
};
