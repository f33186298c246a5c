// The group "Настройки прибора": the instrument's device number, archiving
// period, contrast, auto power-off and indication mode, read from and
// written to the instrument by TConfReceiving and TConfSending
// (conf_workers.cpp). The buzzer setting is kept in projects and the
// settings file only; it has no parameter on the instrument.
#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TIniFile;
class TStation;
class TSpinEdit;

class TSettingsGroup : public QGroupBox {
  Q_OBJECT

 public:
  TSettingsGroup(TStation& station, QWidget* parent = nullptr);

  TSpinEdit* DeviceNumber = nullptr;       // 1..65535
  TSpinEdit* ArchivationPeriod = nullptr;  // 0..255 s
  QSlider* Contrast = nullptr;             // 4..6, "светлее" .. "темнее"
  QComboBox* AutoOff = nullptr;            // "выкл.", "вкл."
  QComboBox* IndicationMode = nullptr;     // five modes, codes 20..24
  QComboBox* Buzzer = nullptr;             // hidden, not exchanged
  QLabel* BuzzerLabel = nullptr;
  QPushButton* ReadConf = nullptr;
  QPushButton* WriteConf = nullptr;
  QPushButton* SetDefaultConfiguration = nullptr;

  // Reading and writing (conf_workers.cpp).
  void ReadConfClick();
  void WriteConfClick();
  void SetDefaultConfigurationClick();

  // Keys of the section "Configuration": ArchivationPeriod, Buzzer,
  // DeviceNumber, AutoOff, Contrast, Indication.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

  // The instrument's code of an indication mode item and back (-1 for a
  // code outside 20..24).
  static int IndicationCode(int index) { return index + 20; }
  static int IndicationIndex(int code) { return code >= 20 && code <= 24 ? code - 20 : -1; }

 private:
  TStation& station_;
};
