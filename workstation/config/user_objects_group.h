// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Пользовательские объекты": the ten object names of the
// instrument in an editable list, read and written by TObjectsReceiving and
// TObjectsSending (object_workers.cpp); the names' bytes in object_names.h.
#pragma once

#include <QGroupBox>
#include <QString>

#include "exchange/lock_controls.h"

class QPushButton;
class QTableWidget;
class TIniFile;
class TStation;

class TUserObjectsGroup : public QGroupBox {
  Q_OBJECT

 public:
  TUserObjectsGroup(TStation& station, QWidget* parent = nullptr);

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The workers (object_workers.cpp).
  void ReadUserObjectsClick();
  void WriteUserObjectsClick();
  void SetDefaultUserObjectsClick();

  // Object n, 1..10.
  QString ObjectName(int n) const;
  void SetObjectName(int n, const QString& name);
  // Object n's name made the list's current cell.
  void SelectObject(int n);

  // Keys "UserObject1".."UserObject10" of the section "Configuration".
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;
  // The same keys in a project; writing stops at the first key not written
  // and gives false.
  bool WriteProjectKeys(TIniFile& ini) const;

 private:
  TStation& station_;
  // Column 0 the keys "1".."10" (fixed), column 1 the names (editable).
  QTableWidget* userObjectsNames_ = nullptr;
  QPushButton* readUserObjects_ = nullptr;
  QPushButton* writeUserObjects_ = nullptr;
  QPushButton* setDefaultUserObjects_ = nullptr;
};
