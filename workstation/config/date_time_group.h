// PLACEHOLDER: the group "Дата и время"; filled by its subsystem.
#pragma once

#include <QGroupBox>

class TIniFile;
class TMainWindow;

class TDateTimeGroup : public QGroupBox {
  Q_OBJECT

 public:
  TDateTimeGroup(TMainWindow* window, QWidget* parent = nullptr);
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;
};
