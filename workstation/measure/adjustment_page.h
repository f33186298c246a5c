// SPDX-License-Identifier: GPL-3.0-or-later
// The page "   Подстройка   ": the temperature reading of each channel is
// adjusted at two points, T1 and T2 (adjustment_line.h). Adjusting at a
// point replaces it with the channel's current reading and the true value
// entered, and writes the line through it and the other stored point; the
// default button writes the identity line through (0, 0) and (100, 100).
// Only temperature sensors (class 2 or 3) can be adjusted.
//
// Every operation runs inside its event handler on the user-interface thread
// (TExchangeSession), not in a worker. No state is kept between operations:
// each adjustment reads the line and the other point from the instrument.
#pragma once

#include <QWidget>
#include <array>

#include "exchange/lock_controls.h"

class QGroupBox;
class QLabel;
class QPushButton;
class TExchangeSession;
class TStation;
class TSpinEdit;

class TAdjustmentPage : public QWidget {
  Q_OBJECT

 public:
  explicit TAdjustmentPage(TStation& station, QWidget* parent = nullptr);

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The channel's current reading into the reading field of the point.
  void ACh1T1ReadClick();
  void ACh1T2ReadClick();
  void ACh2T1ReadClick();
  void ACh2T2ReadClick();
  // Adjusting the channel at the point.
  void ACh1T1WriteClick();
  void ACh1T2WriteClick();
  void ACh2T1WriteClick();
  void ACh2T2WriteClick();
  // The defaults of the channel.
  void ACh1DefClick();
  void ACh2DefClick();

 private:
  // A point's controls, inside its group "T1" (ACh1T1) of the channel's
  // group "Канал 1" (ACh1): ACh1T1SampleValue, ACh1T1MeasuredValue,
  // ACh1T1Unit, ACh1T1Read, ACh1T1Write.
  struct TPoint {
    TSpinEdit* sample = nullptr;
    TSpinEdit* measured = nullptr;
    QLabel* unit = nullptr;
    QPushButton* read = nullptr;
    QPushButton* write = nullptr;
  };
  struct TChannel {
    int number = 0;
    std::array<TPoint, 2> points{};  // T1, T2
    QPushButton* defaults = nullptr;  // ACh1Def
  };

  QGroupBox* BuildPoint(TChannel& ch, int point, QWidget* parent);
  TChannel& Channel(int number) { return channels_[static_cast<std::size_t>(number - 1)]; }

  void ReadClick(TChannel& ch, int point);
  void AdjustClick(TChannel& ch, int point);
  void DefaultsClick(TChannel& ch);
  // False when the sensor class could not be read (the failure is recorded
  // in `x`) or is not a temperature sensor (the warning is shown).
  bool ClassCheck(TExchangeSession& x, const TChannel& ch);
  // The channel's two points and line as the instrument holds them: T1
  // measured and true, T2 measured and true, the offset and the slope.
  static bool ReadAdjustment(TExchangeSession& x, int n, float values[6]);

  TStation& station_;
  std::array<TChannel, 2> channels_{};
};
