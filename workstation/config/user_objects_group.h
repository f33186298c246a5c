// The group "Пользовательские объекты": the ten object names of the
// instrument in an editable list, read and written by TObjectsReceiving and
// TObjectsSending (object_workers.cpp); the names' bytes in object_names.h.
#pragma once

#include <QGroupBox>
#include <QString>

class QPushButton;
class QTableWidget;
class TIniFile;
class TStation;

class TUserObjectsGroup : public QGroupBox {
  Q_OBJECT

 public:
  TUserObjectsGroup(TStation& station, QWidget* parent = nullptr);

  // Column 0 the keys "1".."10" (fixed), column 1 the names (editable).
  QTableWidget* UserObjectsNames = nullptr;
  QPushButton* ReadUserObjects = nullptr;
  QPushButton* WriteUserObjects = nullptr;
  QPushButton* SetDefaultUserObjects = nullptr;

  // The workers (object_workers.cpp).
  void ReadUserObjectsClick();
  void WriteUserObjectsClick();
  void SetDefaultUserObjectsClick();

  // Object n, 1..10.
  QString ObjectName(int n) const;
  void SetObjectName(int n, const QString& name);

  // Keys "UserObject1".."UserObject10" of the section "Configuration".
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

 private:
  TStation& station_;
};
