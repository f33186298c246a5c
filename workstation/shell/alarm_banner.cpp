// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of the limits in the main window: a raised alarm asks for the
// operator's attention (the taskbar, and a desktop notification where the
// desktop has a tray), and a button in the status bar says how many alarms
// wait for acknowledgement until none does; it opens them in the history
// window. The count comes from the history, so that alarms left open by a
// program or a logger that died show at the next start.
#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "history/limit_store.h"
#include "main_window.h"
#include "preferences_window.h"
#include "review/alarms_view.h"
#include "review/history_window.h"

namespace {

const QString kBannerStyle = QStringLiteral("QPushButton { color: #a00000; font-weight: bold; }");

}  // namespace

void TMainWindow::BuildAlarmBanner() {
  AlarmBanner = new QPushButton(statusBar());
  AlarmBanner->setObjectName("AlarmBanner");
  AlarmBanner->setFlat(true);
  AlarmBanner->setStyleSheet(kBannerStyle);
  AlarmBanner->setAccessibleName(QStringLiteral("Тревоги, ждущие квитирования"));
  AlarmBanner->setToolTip(QStringLiteral("Открыть тревоги в окне истории"));
  AlarmBanner->hide();
  statusBar()->addPermanentWidget(AlarmBanner);
  connect(AlarmBanner, &QPushButton::clicked, this, [this] {
    MMFileHistoryClick();
    historyWindow_->HistoryTabs->setCurrentWidget(historyWindow_->AlarmsView);
    historyWindow_->AlarmsView->AlarmsOpenOnly->setChecked(true);
  });
}

void TMainWindow::AlarmTransition(const QString& text, bool raised) {
  if (raised) {
    // The taskbar until the window is active again; the tray's balloon.
    QApplication::alert(this, 0);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      if (!tray_) {
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        tray_->setToolTip(windowTitle());
        tray_->show();
      }
      tray_->showMessage(QStringLiteral("ВКС-4250: тревога"), text, QSystemTrayIcon::Warning);
    }
  }
  // Until the history has it, the alarm's own words say what waits.
  AlarmBanner->setText(QStringLiteral("⚠ ") + text);
  AlarmBanner->show();
}

void TMainWindow::RefreshAlarmBanner() {
  History::TLocation location;
  QString error;
  History::TLimitStore limits;
  QList<History::TAlarmRecord> open;
  if (!History::LocationOf(HistoryPreferences().database, &location, &error) ||
      !limits.Open(location, History::TAccess::Read) || !limits.Alarms(true, {}, {}, &open))
    return;
  qsizetype waiting = 0;
  for (const History::TAlarmRecord& a : open)
    waiting += a.alarm.state == Limits::TAlarmState::Unacknowledged || a.alarm.state == Limits::TAlarmState::Returned;
  AlarmBanner->setText(QStringLiteral("⚠ Тревог не квитировано: %1").arg(waiting));
  AlarmBanner->setVisible(waiting > 0);
}
