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

class QPushButton;
class TExchangeSession;
class TStation;
class TSpinEdit;
class TTabSet;

class TCalibrationPage : public QWidget {
  Q_OBJECT

 public:
  explicit TCalibrationPage(TStation& station, QWidget* parent = nullptr);

  // Channel 1, inside the group "Канал 1".
  TTabSet* CMeasurementTabs1 = nullptr;
  TSpinEdit* CMSampleValue1 = nullptr;
  TSpinEdit* CMMeasuredValue1 = nullptr;
  TSpinEdit* CMCalibFactor1 = nullptr;
  QPushButton* CMRead1 = nullptr;
  QPushButton* CMWrite1 = nullptr;
  // Channel 2, inside the group "Канал 2".
  TTabSet* CMeasurementTabs2 = nullptr;
  TSpinEdit* CMSampleValue2 = nullptr;
  TSpinEdit* CMMeasuredValue2 = nullptr;
  TSpinEdit* CMCalibFactor2 = nullptr;
  QPushButton* CMRead2 = nullptr;
  QPushButton* CMWrite2 = nullptr;

  // The factor last read from the instrument for each channel (0 before
  // the first read); kept for the run only.
  double DeviceCalibFactor1 = 0;
  double DeviceCalibFactor2 = 0;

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
  struct TChannel {
    int number;
    TTabSet* tabs;
    TSpinEdit* sample;
    TSpinEdit* measured;
    TSpinEdit* factor;
    QPushButton* read;
    QPushButton* write;
    double* storedFactor;
  };
  enum class TClassCheck { Match, Mismatch, Failed };

  void BuildChannel(int number, QWidget* box);
  TChannel& Channel(int number) { return channels_[static_cast<std::size_t>(number - 1)]; }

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
