// SPDX-License-Identifier: GPL-3.0-or-later
// TLimitEditor "Границы": the history's limit sets (history/limit_store.h)
// edited, and assigned to an archive object or to a channel of an
// instrument. At the top the sets with where they apply; below, the chosen
// set's values (empty limit: none; times in minutes, the budget's window
// in hours), saved under its name; at the bottom the target, with the set
// that applies to it, changed by "Назначить". A value that makes no sense
// is refused with the reason and nothing changes. Every change goes into
// the audit trail under the operator's name.
#pragma once

#include <QDialog>
#include <QList>

#include "history/limit_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

class TLimitEditor : public QDialog {
  Q_OBJECT

 public:
  TLimitEditor(const History::TLocation& location, const QString& operatorName, QWidget* parent = nullptr);
  ~TLimitEditor() override;

  QTableWidget* LimitSets = nullptr;
  QLineEdit* LimitName = nullptr;
  QComboBox* LimitUnit = nullptr;
  QLineEdit* LimitLow = nullptr;
  QLineEdit* LimitHigh = nullptr;
  QLineEdit* LimitHysteresis = nullptr;
  QLineEdit* LimitDelay = nullptr;    // minutes
  QLineEdit* LimitBudget = nullptr;   // minutes; empty: no budget
  QLineEdit* LimitWindow = nullptr;   // hours
  QLineEdit* LimitNoData = nullptr;   // minutes; empty: never
  QPushButton* LimitSave = nullptr;
  QRadioButton* LimitForObject = nullptr;
  QComboBox* LimitObject = nullptr;
  QRadioButton* LimitForChannel = nullptr;
  QSpinBox* LimitInstrument = nullptr;
  QComboBox* LimitChannel = nullptr;
  QComboBox* LimitAssigned = nullptr;
  QPushButton* LimitAssign = nullptr;
  QLabel* LimitNote = nullptr;

  // False, the editor disabled and the reason in LimitNote, when the
  // history cannot be read.
  bool Load();
  // The target chosen at the bottom, and the set that applies to it shown.
  void Choose(const History::TLimitTarget& target);
  History::TLimitTarget Target() const;

  // The buttons; false when refused or failed (the operator told why).
  bool SaveClick();
  bool AssignClick();

 signals:
  // A set was saved or assigned.
  void Saved();

 private:
  void ShowSets();
  void ShowChosenSet();
  void ShowAssigned();
  // The form's set; false with the reason in `problem`.
  bool FormSet(History::TNamedLimitSet* set, QString* problem) const;
  bool Refuse(const QString& text);

  History::TLocation location_;
  QString operatorName_;
  QList<History::TNamedLimitSet> sets_;
  QList<QPair<History::TLimitTarget, QString>> assignments_;
};
