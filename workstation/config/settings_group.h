// PLACEHOLDER: the group "Настройки прибора"; filled by its subsystem.
#pragma once

#include <QGroupBox>

class TIniFile;
class TMainWindow;

class TSettingsGroup : public QGroupBox {
  Q_OBJECT

 public:
  TSettingsGroup(TMainWindow* window, QWidget* parent = nullptr);
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;
};
