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
