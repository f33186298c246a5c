// SPDX-License-Identifier: GPL-3.0-or-later
// The limits in the main window: the limit editor (review/limit_editor.h),
// opened from the menu and from the measurement and archive pages, and what
// keeps the limits from judging told in the status bar. A set saved or
// assigned is read again at once by the measurement page's live limits, so
// that a run going on is judged by it from its next value on.
#include <QStatusBar>

#include "archive/archive_page.h"
#include "main_window.h"
#include "measure/measurement_page.h"
#include "platform/dialogs.h"
#include "review/history_window.h"
#include "review/limit_editor.h"

void TMainWindow::LimitsNotice(const QString& text) { statusBar()->showMessage(text); }

void TMainWindow::EditLimits(const QString& object, int instrument, int channel) {
  History::TLocation location;
  QString error;
  if (!History::LocationOf(HistoryPreferences().database, &location, &error)) {
    MessageBox(this, error, QStringLiteral("Границы"), TMsgIcon::Warning);
    return;
  }
  if (!limitEditor_) {
    limitEditor_ = new TLimitEditor(location, HistoryPreferences().operatorName, this);
    limitEditor_->setAttribute(Qt::WA_DeleteOnClose);
    connect(limitEditor_, &TLimitEditor::Saved, this, [this] {
      if (History::TLiveLimits* live = Measurement->LiveLimits()) {
        // The page owns the limits and outlives their thread.
        live->RefreshNow([page = Measurement] { page->LimitsNews(QString()); });
      }
      Archive->JudgeTable();
      if (historyWindow_ && historyWindow_->isVisible()) historyWindow_->Refresh();
    });
    limitEditor_->Load();
  }
  limitEditor_->Choose(object.isEmpty() ? History::TLimitTarget::Channel(instrument, channel)
                                        : History::TLimitTarget::Object(object));
  limitEditor_->show();
  limitEditor_->raise();
  limitEditor_->activateWindow();
}

void TMainWindow::MMFileLimitsClick() {
  const QString port = PortName();
  EditLimits(Pages->currentWidget() == Archive ? Archive->CurrentObject() : QString(), DeviceNumberRead(port), 1);
}
