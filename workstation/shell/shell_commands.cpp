// Preferences, help and About.
#include <QFileInfo>

#include "about_box.h"
#include "main_window.h"
#include "platform/open_seam.h"
#include "platform/worker.h"
#include "preferences_window.h"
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

void TMainWindow::TBPreferencesClick() {
  if (preferences_) preferences_->Run();
}

void TMainWindow::MMHelpHelpClick() {
  // A missing help file, or a desktop that cannot open it, is ignored.
  const QString help = Shell().ProgramDir + "/VKS4250ARM.chm";
  if (QFileInfo::exists(help)) OpenDocument(help);
}

void TMainWindow::MMHelpAboutClick() {
  if (about_) about_->exec();
}
