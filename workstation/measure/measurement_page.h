// PLACEHOLDER: the page "   Измерение   "; filled by its subsystem.
#pragma once

#include <QWidget>

class QPushButton;
class TIniFile;
class TMainWindow;

class TMeasurementPage : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasurementPage(TMainWindow* window, QWidget* parent = nullptr);

  QPushButton* StartMeasurement = nullptr;

  // Menu "Измерение": save and load results files.
  void MG1SaveClick();
  void MMMeasurementLoadClick();
  // Start-up: the headers and widths of the table `Measurements`.
  void SetTableHeaders();
  // Section "Measurement" of the settings file.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;
};
