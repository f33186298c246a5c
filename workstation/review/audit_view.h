// SPDX-License-Identifier: GPL-3.0-or-later
// TAuditView "Журнал изменений": the history's audit trail
// (history/audit_trail.h) as a tab of the history window.
//
// At the top the selection: the period from-to (days of this computer's
// calendar, both included), the instrument and the operation ("Все" for
// any); "Показать" applies it. Below it the entries, oldest first, and for
// the entry chosen each value changed with what it was and what was
// written, the outcome's text, the reason and the hashes. At the bottom the
// check of the whole chain ("Проверить целостность", with a hash given out
// earlier if one is typed in) with its result, and the export of the
// selection as .xlsx or CSV in the columns of `vks4250 audit`.
//
// The trail is only read, on the user-interface thread; it is open while
// the history window is shown.
#pragma once

#include <QList>
#include <QWidget>
#include <memory>

#include "history/audit_trail.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TAuditView : public QWidget {
  Q_OBJECT

 public:
  explicit TAuditView(QWidget* parent = nullptr);
  ~TAuditView() override;

  QDateEdit* AuditFrom = nullptr;
  QDateEdit* AuditTo = nullptr;
  QComboBox* AuditInstrument = nullptr;
  QComboBox* AuditOperation = nullptr;
  QPushButton* AuditApply = nullptr;
  QLabel* AuditNote = nullptr;          // how many entries are shown
  QTableWidget* AuditTable = nullptr;    // the entries
  QTableWidget* AuditChanges = nullptr;  // the chosen entry's values: name, before, after
  QLabel* AuditDetails = nullptr;        // its outcome's text, reason, hashes
  QLineEdit* AuditHead = nullptr;        // a hash given out earlier (may stay empty)
  QPushButton* AuditVerify = nullptr;
  QLabel* AuditVerdict = nullptr;
  QPushButton* AuditExportWorkbook = nullptr;
  QPushButton* AuditExportCsv = nullptr;

  // The most entries the table shows; the export takes the whole selection.
  static constexpr int kShownEntries = 5000;

  // Opens the trail of the history at `location` and shows all of it: the
  // period from its first entry to today, every instrument and operation.
  // False (and the view disabled, with the reason shown) when it cannot be read.
  bool Open(const History::TLocation& location);
  // Nothing of the history is held afterwards.
  void Close();

  void ApplyClick();
  void VerifyClick();
  void ExportWorkbookClick();
  void ExportCsvClick();

  // The selection the fields make.
  History::TAuditFilter Filter() const;

 private:
  void ShowFailure(const QString& text);
  void FillChoices();
  void ShowChosen();
  void Export(bool workbook);

  std::unique_ptr<History::TAuditTrail> trail_;
  QList<History::TAuditEntry> shown_;
};
