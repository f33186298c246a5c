// SPDX-License-Identifier: GPL-3.0-or-later
// The period report from the main window's menu (review/report_dialog.h):
// the history's place, the operator and the laboratory come from the
// preferences each time a report is made.
#include <QLineEdit>

#include "archive/archive_page.h"
#include "main_window.h"
#include "preferences_window.h"
#include "review/report_dialog.h"

void TMainWindow::MMFileReportClick() {
  if (!reportDialog_) {
    const auto text = [this](QLineEdit* TPreferencesWindow::*field) {
      return [this, field] { return preferences_ ? (preferences_->*field)->text().trimmed() : QString(); };
    };
    reportDialog_ = new TReportDialog({text(&TPreferencesWindow::HistoryDatabase),
                                       text(&TPreferencesWindow::AuditOperator),
                                       text(&TPreferencesWindow::ReportLaboratory)},
                                      this);
  }
  reportDialog_->Load();
  // The object the archive page shows, as "Границы..." takes it.
  if (Pages->currentWidget() == Archive && !Archive->CurrentObject().isEmpty()) {
    TReportDialog::TChoice choice;
    choice.object = Archive->CurrentObject();
    reportDialog_->Preset(choice);
  }
  reportDialog_->show();
  reportDialog_->raise();
  reportDialog_->activateWindow();
}
