// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Настройки прибора": the instrument's device number, archiving
// period, contrast, auto power-off and indication mode, read from and
// written to the instrument by TConfReceiving and TConfSending
// (conf_workers.cpp). The buzzer setting is kept in projects and the
// settings file only; it has no parameter on the instrument.
#pragma once

#include <QGroupBox>
#include <QString>

#include "exchange/lock_controls.h"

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

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // Reading and writing (conf_workers.cpp).
  void ReadConfClick();
  void WriteConfClick();
  void SetDefaultConfigurationClick();

  // A value read from the instrument into its control. The track bar shows
  // a contrast outside 4..6 at its nearer end; an auto power-off other than
  // 0 and 1 and an indication code outside 20..24 leave the list without a
  // selection.
  void ShowDeviceNumber(int number);
  void ShowArchivationPeriod(int seconds);
  void ShowContrast(int contrast);
  void ShowAutoOff(int autoOff);
  void ShowIndicationMode(int code);

  // The values a write sends, as the controls hold them; `problem` is the
  // warning for the first value the instrument must not get (an emptied
  // number field, a list without a choice), empty when there is none.
  struct TValues {
    int deviceNumber = 0;
    int archivationPeriod = 0;
    int contrast = 0;
    int autoOff = -1;
    int indicationMode = -1;  // the item, not the instrument's code
    QString problem;
  };
  TValues ValuesToWrite() const;
  // The focus to the control of that first problem, if any.
  void FocusProblemField();

  // The archiving period the control shows, in seconds.
  int ArchivationPeriod() const;

  // Keys of the section "Configuration": ArchivationPeriod, Buzzer,
  // DeviceNumber, AutoOff, Contrast, Indication.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;
  // The same section of a project: ArchivationPeriod, Buzzer, AutoOff,
  // IndicationMode, Contrast (no device number). Writing stops at the first
  // key not written and gives false.
  void ReadProjectKeys(const TIniFile& ini);
  bool WriteProjectKeys(TIniFile& ini) const;

  // The instrument's code of an indication mode item and back (-1 for a
  // code outside 20..24).
  static int IndicationCode(int index) { return index + 20; }
  static int IndicationIndex(int code) { return code >= 20 && code <= 24 ? code - 20 : -1; }

 private:
  // The control of the first value a write must not send, and its warning;
  // null when there is none.
  QWidget* ProblemField(QString* problem) const;

  TStation& station_;
  TSpinEdit* deviceNumber_ = nullptr;       // 1..65535
  TSpinEdit* archivationPeriod_ = nullptr;  // 0..255 s
  QSlider* contrast_ = nullptr;             // 4..6, "светлее" .. "темнее"
  QComboBox* autoOff_ = nullptr;            // "выкл.", "вкл."
  QComboBox* indicationMode_ = nullptr;     // five modes, codes 20..24
  QComboBox* buzzer_ = nullptr;             // hidden, not exchanged
  QLabel* buzzerLabel_ = nullptr;
  QPushButton* readConf_ = nullptr;
  QPushButton* writeConf_ = nullptr;
  QPushButton* setDefaultConfiguration_ = nullptr;
};
