// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Дата и время": the instrument's clock read into two pickers,
// the pickers' date and time written to it, or the computer's. The workers
// TDateTimeReceiving, TDateTimeSending and TSystemDateTimeSending live in
// date_time_workers.cpp; the clock block's bytes in clock_block.h.
#pragma once

#include <QDate>
#include <QGroupBox>
#include <QTime>

#include "exchange/lock_controls.h"

class QDateEdit;
class QPushButton;
class QTimeEdit;
class TIniFile;
class TStation;

class TDateTimeGroup : public QGroupBox {
  Q_OBJECT

 public:
  TDateTimeGroup(TStation& station, QWidget* parent = nullptr);

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The workers (date_time_workers.cpp).
  void ReadDTClick();
  void WriteDTClick();
  void WriteSystemDTClick();

  // The pickers' date and time: what a write sends, where a reading and a
  // project show theirs. A date outside the picker's range shows at its
  // nearer end.
  QDate Date() const;
  QTime Time() const;
  void SetDate(const QDate& date);
  void SetTime(const QTime& time);

  // Keys "Date" and "Time" of a project's section "Configuration", as the
  // settings file has them; writing stops at the first key not written and
  // gives false.
  bool WriteProjectKeys(TIniFile& ini) const;

  // Keys "Date" and "Time" of the section "Configuration"; a missing or
  // unreadable value gives today and now.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

  // Dates and times in files as the Russian short date and long time:
  // "09.05.2024" and "14:07:30" (files move between computers, so the
  // system's own formats are not used). Reading also takes the forms other
  // computers write: "9.5.2024", "09.05.24", "5/9/2024", "2024-05-09",
  // "9:07:30", "2:07:30 PM", ISO; an unreadable text gives an invalid value.
  static QString DateText(const QDate& date);
  static QString TimeText(const QTime& time);
  static QDate ParseDateText(const QString& text);
  static QTime ParseTimeText(const QString& text);

 private:
  TStation& station_;
  QDateEdit* datePicker_ = nullptr;  // 2008-01-01 .. 2099-12-31
  QTimeEdit* timePicker_ = nullptr;
  QPushButton* readDT_ = nullptr;
  QPushButton* writeDT_ = nullptr;
  QPushButton* writeSystemDT_ = nullptr;
};
