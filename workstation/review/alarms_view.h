// SPDX-License-Identifier: GPL-3.0-or-later
// TAlarmsView "Тревоги": the history's alarms (history/limit_store.h) and
// excursions (history/excursion_query.h) as a tab of the history window.
// At the top the selection: the period (days of this computer's calendar)
// or only the alarms still open, and where (an archive object, or an
// instrument's channels and runs); below, the alarms, newest first, and the
// chosen one's transitions with who made them and why; under them the
// excursions and gaps of the archive records and runs of the period, each
// judged by its set. The chosen alarm is acknowledged or shelved for a
// number of minutes with the operator's name and a comment, both asked
// for; alarms and excursions are saved as .xlsx or CSV in the columns of
// `vks4250 alarms` and `vks4250 excursions`.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "history/excursion_query.h"
#include "history/limit_store.h"

class QCheckBox;
class QComboBox;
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
  QComboBox* AlarmsSource = nullptr;  // "Все", "объект «…»", "прибор N"
  QPushButton* AlarmsApply = nullptr;
  QLabel* AlarmsNote = nullptr;
  QTableWidget* AlarmsTable = nullptr;
  QTableWidget* AlarmTransitions = nullptr;
  QPushButton* AlarmAcknowledge = nullptr;
  QPushButton* AlarmShelve = nullptr;
  QPushButton* AlarmsExportWorkbook = nullptr;
  QPushButton* AlarmsExportCsv = nullptr;
  QLabel* ExcursionsNote = nullptr;
  QTableWidget* ExcursionsTable = nullptr;
  QPushButton* ExcursionsExportWorkbook = nullptr;
  QPushButton* ExcursionsExportCsv = nullptr;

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
  void ExportExcursionsClick(bool workbook);

  // The id of the chosen alarm (0: none).
  qint64 ChosenAlarm() const;

 signals:
  // An alarm was acknowledged or shelved here.
  void Changed();

 private:
  void ShowFailure(const QString& text);
  // The objects and instruments of the history into AlarmsSource, keeping
  // the choice.
  void FillSources();
  // Whether an alarm's source is among those chosen.
  bool Chosen(const QString& source) const;
  void ShowChosen();
  // The operator's name and a comment for an event on the chosen alarm;
  // false when cancelled.
  bool AskOperator(const QString& title, QString* name, QString* comment);
  void Apply(Limits::TAlarmEvent event, qint64 untilMs, const QString& name, const QString& comment);
  void Export(bool workbook);
  // The excursions of the period (the open-only choice: of the last 30 days).
  void ShowExcursions();
  QDateTime PeriodFrom() const;
  QDateTime PeriodTo() const;

  std::function<QString()> operatorName_;
  History::TLocation location_;
  std::unique_ptr<History::TLimitStore> limits_;  // read only
  QList<History::TAlarmRecord> shown_;
  QList<History::TJudgedChannel> judged_;
};
