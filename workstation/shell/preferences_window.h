// SPDX-License-Identifier: GPL-3.0-or-later
// TPreferencesWindow: the switches of the program. The dialog lives for the
// whole run; other parts read its check boxes directly. Besides the four of
// the archive and the project it holds the history of archive records:
// whether what the archive page reads is stored there, and where (empty:
// the file on this computer; else the name of a PostgreSQL service).
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TPreferencesWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TPreferencesWindow(QWidget* parent = nullptr);

  // Enables RecoverArchive exactly when ReadArchive is ticked.
  void ReadArchiveClick();
  // Shows the dialog; Cancel puts the ticks, the history's place, the
  // operator's and the laboratory's name back.
  void Run();
  // OK: a history's place that names no PostgreSQL service (a connection
  // text, a password) is refused as vks4250 --database refuses it
  // (History::LocationOf), and the dialog stays open on it.
  void accept() override;

  QCheckBox* ReadArchive = nullptr;
  QCheckBox* RecoverArchive = nullptr;
  QCheckBox* OpenLastProject = nullptr;
  QCheckBox* SaveProjectOnExit = nullptr;
  QCheckBox* SaveArchiveToHistory = nullptr;
  QLineEdit* HistoryDatabase = nullptr;
  QLineEdit* AuditOperator = nullptr;  // the operator's name in the audit trail
  QLineEdit* ReportLaboratory = nullptr;  // the laboratory's name in reports' header
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};
