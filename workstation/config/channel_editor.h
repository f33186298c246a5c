// SPDX-License-Identifier: GPL-3.0-or-later
// The editor of one measuring channel's configuration: the page TabSheet1
// (channel 1) or TabSheet2 (channel 2) of the channel pages. It shows the
// sensor, its number, the precision and the averaging, and for the sensor
// "пользовательский" the user sensor: its type (ТС or ТП), the direct and
// the inverse conversion polynomial (degree, range, coefficients) and R0.
//
// One class serves both channels, so its members carry the form's names
// without the channel digit; every control's object name carries it
// ("Channal2Sensor", "UserDirectPolinomialPower2", "Label63").
//
// The rules that keep the page consistent (which parts show, their
// captions, the coefficient rows for a degree) run on the user's selections
// and when a field is left; the Set... calls run them after the program sets
// a value, so the reading, the presets and the settings and project files
// all go through the same rules.
#pragma once

#include <QWidget>

#include "instrument/user_sensor_block.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollArea;
class TCoefficientGrid;
class TIniFile;
class TStation;
class TSpinEdit;

class TChannelEditor : public QWidget {
  Q_OBJECT

 public:
  TChannelEditor(TStation* station, int channel, QWidget* parent = nullptr);

  int Channel() const { return channel_; }

  // Section "Configuration" of the settings file: Sensor<n>, Averaging<n>,
  // Precision<n>, SensorNumber<n>, UserSensorType<n>, UDPP<n>, UIPP<n>,
  // UDRL<n>, UDRR<n>, UIRL<n>, UIRR<n>, UDPC<n><k>, UIPC<n><k>, in that
  // order; the rules run after the sensor, the type and each degree.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

  // The channel in the keys that projects and presets share, in this order:
  // ChannalSensor, ChannalSensorNumber, ChannalPrecision, ChannalAveraging,
  // UserSensorType, UDPP, UDRL, UDRR, DirCoef<k>, UIPP, UIRL, UIRR,
  // InvCoef<k>. Reading runs the rules after the sensor, the type and each
  // degree, and fills coefficients 0..degree; writing writes every row of
  // each grid. R0 is not among them. Writing gives false when a key could
  // not be written.
  void ReadChannelKeys(const TIniFile& ini, const QString& section);
  bool WriteChannelKeys(TIniFile& ini, const QString& section) const;

  // --- Rules (the handlers of the form).
  // The user sensor group shows for sensor 16 only, laid out for its type.
  void ChannalSensorSelect();
  // ТС: R0 and the direct group in Ohm; anything else (ТП, no type): the
  // inverse group and the direct group in mV.
  void UserSensorTypeSelect();
  // An empty degree becomes 1, one outside 1..11 the nearer limit; the grid
  // gets rows 0..degree: missing keys are appended with "0", rows past the
  // degree are dropped from the bottom, the others keep their values.
  void UserDirectPolinomialPowerExit();
  void UserInversePolinomialPowerExit();
  // Channel 2's number fields take digits and Ctrl+C, Backspace, Ctrl+V,
  // Ctrl+Backspace only; anything else becomes the null character (dropped).
  static void NumberKeyPress(QChar& key);
  void ChannalSensorNumberKeyPress(QChar& key) { NumberKeyPress(key); }
  void ChannalPrecisionKeyPress(QChar& key) { NumberKeyPress(key); }
  void ChannalAveragingKeyPress(QChar& key) { NumberKeyPress(key); }

  // --- Values set by the program, each followed by its rule.
  // A code outside 0..18 leaves the list without a selection.
  void SetSensor(int code);
  // A type other than 0 and 1 leaves the list without a selection.
  void SetUserSensorType(int type);
  void SetDirectPower(int power);
  void SetInversePower(int power);
  // The user sensor as the instrument's block holds it: type, degrees, R0,
  // ranges and the coefficients of every row of the degrees shown.
  void SetUserSensor(const UserSensorBlock::TUserSensor& sensor);
  // The defaults of the channel: "Напряжение (мВ)", number 0, precision 3,
  // averaging 1, type ТС (its rule is left to the next sensor select),
  // degrees 1 with zero coefficients and ranges. R0 keeps its value.
  void SetDefaults();

  // Values read from the instrument.
  void SetSensorNumber(int number);
  void SetPrecision(int precision);
  void SetAveraging(int averaging);
  // The sensor "пользовательский" is chosen: the user sensor block goes
  // with the channel.
  bool UserSensorChosen() const;

  // What a write of the channel sends (channel_writing.cpp). `problem` is
  // empty when every field holds a value the instrument can take; otherwise
  // it names the first field that does not, in the operator's words.
  struct TChannelValues {
    int sensor = -1;
    int sensorNumber = 0;
    int precision = 0;
    int averaging = 0;
    int sensorClass = 0;
    bool user = false;
    UserSensorBlock::TImage block{};
    QString problem;
  };
  TChannelValues ValuesToWrite() const;

 private:
  void Build();
  void BuildUserSensorGroup();
  QGroupBox* BuildPolynomialGroup(bool direct);
  void Connect();
  void PowerExit(TSpinEdit* power, TCoefficientGrid* grid);
  void Changed();
  // The object name for this channel: "#" becomes the channel digit.
  QString Name(QString pattern) const;

  TStation* station_;
  int channel_;
  QScrollArea* scroll_ = nullptr;
  // The controls, by the form's names without the channel digit.
  QComboBox* channalSensor_ = nullptr;        // 19 sensors, the index is the sensor code
  TSpinEdit* channalSensorNumber_ = nullptr;  // "Номер датчика:" 0..255
  TSpinEdit* channalPrecision_ = nullptr;     // "Точность:" 0..3
  TSpinEdit* channalAveraging_ = nullptr;     // "Усреднения:" 1..100
  QGroupBox* userSensorGroup_ = nullptr;      // "Пользовательский датчик", for sensor 16 only
  QComboBox* userSensorType_ = nullptr;       // "ТС" (0), "ТП" (1)
  TSpinEdit* userSensorR0_ = nullptr;         // R0 of a ТС, 0.001..9999
  // A conversion polynomial's fields: the direct one ("UserDirect...",
  // Ом or mV to °C) and the inverse one ("UserInverse...", for ТП only).
  struct TPolynomialFields {
    QGroupBox* group = nullptr;
    TSpinEdit* power = nullptr;     // 1..11
    QLabel* rangeLabel = nullptr;   // "Label19" / "Label63"
    TSpinEdit* left = nullptr;
    TSpinEdit* right = nullptr;
    TCoefficientGrid* coefficients = nullptr;
  };
  TPolynomialFields direct_;
  TPolynomialFields inverse_;
};
