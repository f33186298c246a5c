// SPDX-License-Identifier: GPL-3.0-or-later
// TAlarmsView "Тревоги": the history's alarms (history/limit_store.h) as a
// tab of the history window. At the top the selection: the period the
// alarms were raised in (days of this computer's calendar) or only those
// still open; below, the alarms, newest first, and the chosen one's
// transitions with who made them and why. The chosen alarm is
// acknowledged or shelved for a number of minutes with the operator's name
// and a comment, both asked for; the selection is saved as .xlsx or CSV in
// the columns of `vks4250 alarms`.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "history/limit_store.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

class TAlarmsView : public QWidget {
  Q_OBJECT

 public:
  // `operatorName`: the preference, offered when the operator is asked.
  explicit TAlarmsView(std::function<QString()> operatorName, QWidget* parent = nullptr);
  ~TAlarmsView() override;

  QDateEdit* AlarmsFrom = nullptr;
  QDateEdit* AlarmsTo = nullptr;
  QCheckBox* AlarmsOpenOnly = nullptr;
  QPushButton* AlarmsApply = nullptr;
  QLabel* AlarmsNote = nullptr;
  QTableWidget* AlarmsTable = nullptr;
  QTableWidget* AlarmTransitions = nullptr;
  QPushButton* AlarmAcknowledge = nullptr;
  QPushButton* AlarmShelve = nullptr;
  QPushButton* AlarmsExportWorkbook = nullptr;
  QPushButton* AlarmsExportCsv = nullptr;

  // Opens the alarms of the history at `location` for reading (an
  // acknowledgement opens it for writing while it writes). False, the view
  // disabled, when they cannot be read.
  bool Open(const History::TLocation& location);
  void Close();

  void ApplyClick();
  void AcknowledgeClick();
  void ShelveClick();
  void ExportWorkbookClick();
  void ExportCsvClick();

  // The id of the chosen alarm (0: none).
  qint64 ChosenAlarm() const;

 signals:
  // An alarm was acknowledged or shelved here.
  void Changed();

 private:
  void ShowFailure(const QString& text);
  void ShowChosen();
  // The operator's name and a comment for an event on the chosen alarm;
  // false when cancelled.
  bool AskOperator(const QString& title, QString* name, QString* comment);
  void Apply(Limits::TAlarmEvent event, qint64 untilMs, const QString& name, const QString& comment);
  void Export(bool workbook);

  std::function<QString()> operatorName_;
  History::TLocation location_;
  std::unique_ptr<History::TLimitStore> limits_;  // read only
  QList<History::TAlarmRecord> shown_;
};
