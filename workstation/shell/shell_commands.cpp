// SPDX-License-Identifier: GPL-3.0-or-later
// Preferences, help and About.
#include <QFileInfo>
#include <QLineEdit>

#include "about_box.h"
#include "archive/archive_history.h"
#include "archive/archive_page.h"
#include "config/configuration_page.h"
#include "main_window.h"
#include "platform/open_seam.h"
#include "platform/worker.h"
#include "preferences_window.h"
#include "review/alarms_view.h"
#include "review/history_window.h"
#include "review/alarms_view.h"
#include "exchange/shell_state.h"

TStation::TClearingPreferences TMainWindow::ClearingPreferences() const {
  TClearingPreferences p;
  TWorker::Synchronize([this, &p] {
    if (!preferences_) return;
    p.readBefore = preferences_->ReadArchive->isChecked();
    p.restore = preferences_->RecoverArchive->isEnabled() && preferences_->RecoverArchive->isChecked();
  });
  return p;
}

TStation::THistoryPreferences TMainWindow::HistoryPreferences() const {
  THistoryPreferences p;
  TWorker::Synchronize([this, &p] {
    if (!preferences_) return;
    p.save = preferences_->SaveArchiveToHistory->isChecked();
    p.database = preferences_->HistoryDatabase->text().trimmed();
    p.operatorName = preferences_->AuditOperator->text().trimmed();
  });
  return p;
}

void TMainWindow::SetDeviceNumberRead(const QString& port, int number) {
  std::lock_guard lock(deviceMutex_);
  devicePort_ = port;
  deviceNumber_ = number;
}

int TMainWindow::DeviceNumberRead(const QString& port) const {
  std::lock_guard lock(deviceMutex_);
  return !port.isEmpty() && port == devicePort_ ? deviceNumber_ : 0;
}

void TMainWindow::TBPreferencesClick() {
  if (preferences_) preferences_->Run();
}

void TMainWindow::MMHelpHelpClick() {
  // A missing help file, or a desktop that cannot open it, is ignored.
  // The guide lies beside the program; an installed program keeps it with
  // the other shared files. A missing guide, or a desktop that cannot open
  // it, is ignored.
  const QString dir = Shell().ProgramDir;
  for (const QString& help : {dir + "/VKS4250ARM.html", dir + "/../share/vks4250/help/VKS4250ARM.html"}) {
    if (QFileInfo::exists(help)) {
      OpenDocument(QFileInfo(help).absoluteFilePath());
      return;
    }
  }
}

void TMainWindow::MMHelpAboutClick() {
  if (about_) about_->exec();
}

void TMainWindow::MMFileHistoryClick() {
  if (!historyWindow_) {
    THistoryWindow::TSetup setup;
    setup.database = [this] { return preferences_ ? preferences_->HistoryDatabase->text().trimmed() : QString(); };
    setup.operatorName = [this] { return preferences_ ? preferences_->AuditOperator->text().trimmed() : QString(); };
    setup.laboratory = [this] { return preferences_ ? preferences_->ReportLaboratory->text().trimmed() : QString(); };
    // The period of the configuration page, when it holds one.
    setup.archivingPeriod = [this] { return Configuration->ArchivationPeriod(); };
    historyWindow_ = new THistoryWindow(std::move(setup), this);
    // An acknowledgement there: the status bar's count follows.
    connect(historyWindow_->AlarmsView, &TAlarmsView::Changed, this, [this] { RefreshAlarmBanner(); });
    // What the archive page stores shows at once in an open window.
    connect(&Archive->HistoryKeeper(), &THistoryKeeper::Stored, historyWindow_, [this] {
      if (historyWindow_->isVisible()) historyWindow_->Refresh();
    });
  }
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
}
