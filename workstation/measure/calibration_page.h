// SPDX-License-Identifier: GPL-3.0-or-later
// The page "   Градуировка   ": for each channel the voltage (mV) or
// resistance (Ohm) measurement is calibrated against a reference. The new
// factor is the factor stored in the instrument scaled by the ratio of the
// true to the measured value.
//
// Every operation runs inside its event handler on the user-interface thread
// (TExchangeSession), not in a worker. A channel's five calibration controls
// (sample, measured and factor fields, read and write buttons) are enabled
// only while its tab set has a tab selected whose kind matches the sensor
// class of the channel in the instrument.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "exchange/lock_controls.h"

class QPushButton;
class TExchangeSession;
class TStation;
class TSpinEdit;
class TTabSet;

class TCalibrationPage : public QWidget {
  Q_OBJECT

 public:
  explicit TCalibrationPage(TStation& station, QWidget* parent = nullptr);

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The factor last read from the instrument for a channel (1 or 2): 0
  // before the first read; kept for the run only (DeviceCalibFactor1 and
  // DeviceCalibFactor2). The change rule multiplies by it.
  double DeviceCalibFactor(int channel) const { return Channel(channel).storedFactor; }
  // The same as though the instrument had given it (tests of the change rule).
  void SetDeviceCalibFactor(int channel, double factor) { Channel(channel).storedFactor = factor; }
  // Both channels without a selected tab, as at start-up.
  void ClearTabs();

  // Tab index 0 "   Напряжение (мВ)   ", 1 "   Сопротивление (Ом)   ".
  static constexpr int kVoltageTab = 0;
  static constexpr int kResistanceTab = 1;
  // The factor index of commands 8 and 9 for a channel and tab: voltage 8
  // for both channels, resistance 0 (channel 1) or 4 (channel 2).
  static int FactorIndex(int channel, int tab);

  // The user picked a tab: class check, then measurement mode.
  void CMeasurementTabs1Change();
  void CMeasurementTabs2Change();
  // The focus entered the sample or measured field: the stored factor is read.
  void CMSampleValue1Enter();
  void CMMeasuredValue1Enter();
  void CMSampleValue2Enter();
  void CMMeasuredValue2Enter();
  // The stored factor and the measured value are read.
  void CMRead1Click();
  void CMRead2Click();
  // The factor field follows the sample and measured fields (no exchange).
  void CMSampleValue1Change();
  void CMMeasuredValue1Change();
  void CMSampleValue2Change();
  void CMMeasuredValue2Change();
  // An emptied field becomes "0" when the focus leaves it.
  void CMSampleValue1Exit();
  void CMMeasuredValue1Exit();
  void CMCalibFactor1Exit();
  void CMSampleValue2Exit();
  void CMMeasuredValue2Exit();
  void CMCalibFactor2Exit();
  // The factor field is written into the instrument.
  void CMWrite1Click();
  void CMWrite2Click();

 private:
  // A channel's controls, inside its group "Канал 1" (CMChannel1):
  // CMeasurementTabs1, CMSampleValue1, CMMeasuredValue1, CMCalibFactor1,
  // CMRead1, CMWrite1.
  struct TChannel {
    int number = 0;
    TTabSet* tabs = nullptr;
    TSpinEdit* sample = nullptr;
    TSpinEdit* measured = nullptr;
    TSpinEdit* factor = nullptr;
    QPushButton* read = nullptr;
    QPushButton* write = nullptr;
    double storedFactor = 0;  // DeviceCalibFactor1 or DeviceCalibFactor2
  };
  enum class TClassCheck { Match, Mismatch, Failed };

  void BuildChannel(int number, QWidget* box);
  TChannel& Channel(int number) { return channels_[static_cast<std::size_t>(number - 1)]; }
  const TChannel& Channel(int number) const { return channels_[static_cast<std::size_t>(number - 1)]; }

  void TabChange(TChannel& ch);
  void ValueEnter(TChannel& ch);
  void ReadClick(TChannel& ch);
  void ValueChange(TChannel& ch);
  static void EmptyFieldExit(TSpinEdit* field);
  void WriteClick(TChannel& ch);

  TClassCheck ClassCheck(TExchangeSession& x, TChannel& ch);
  // Port opened and sensor class matching: true. Otherwise the failure is
  // reported (or the mismatch shown) and the handler ends.
  bool OpenedForChannel(TExchangeSession& x, TChannel& ch);
  // No tab selected and the five calibration controls disabled.
  void Deselect(TChannel& ch);
  void SetCalibrationEnabled(TChannel& ch, bool enabled);

  TStation& station_;
  std::array<TChannel, 2> channels_{};
};
