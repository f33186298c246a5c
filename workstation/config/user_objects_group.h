// PLACEHOLDER: the group "Пользовательские объекты"; filled by its subsystem.
#pragma once

#include <QGroupBox>

class TIniFile;
class TMainWindow;

class TUserObjectsGroup : public QGroupBox {
  Q_OBJECT

 public:
  TUserObjectsGroup(TMainWindow* window, QWidget* parent = nullptr);
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;
};
