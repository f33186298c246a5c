// The group "Дата и время": the instrument's clock read into two pickers,
// the pickers' date and time written to it, or the computer's. The workers
// TDateTimeReceiving, TDateTimeSending and TSystemDateTimeSending live in
// date_time_workers.cpp; the clock block's bytes in clock_block.h.
#pragma once

#include <QDate>
#include <QGroupBox>
#include <QTime>

class QDateEdit;
class QPushButton;
class QTimeEdit;
class TIniFile;
class TStation;

class TDateTimeGroup : public QGroupBox {
  Q_OBJECT

 public:
  TDateTimeGroup(TStation& station, QWidget* parent = nullptr);

  QDateEdit* DatePicker = nullptr;  // 2008-01-01 .. 2099-12-31
  QTimeEdit* TimePicker = nullptr;
  QPushButton* ReadDT = nullptr;
  QPushButton* WriteDT = nullptr;
  QPushButton* WriteSystemDT = nullptr;

  // The workers (date_time_workers.cpp).
  void ReadDTClick();
  void WriteDTClick();
  void WriteSystemDTClick();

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
};
