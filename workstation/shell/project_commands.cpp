// SPDX-License-Identifier: GPL-3.0-or-later
// The five project commands of the menu and the toolbar: New, Open, Save,
// Save as and Close, with their questions and dialogs, and the life of
// ProjectFileName and ProjectModified through them.
#include "exchange/boxes.h"
#include "exchange/exchange_session.h"
#include "exchange/shell_state.h"
#include "instrument/error_texts.h"
#include "main_window.h"
#include "platform/dialogs.h"
#include "preferences_window.h"

namespace {

const QString kProjectFilter = QStringLiteral("Проект АРМ ВКС-4250 (*.vkp)|*.vkp");
const QString kProjectExtension = QStringLiteral(".vkp");

}  // namespace

TMsgAnswer TMainWindow::AskToSaveProject(const QString& question) {
  if (!Shell().ProjectModified) return TMsgAnswer::No;
  return MessageBox(this, question, QStringLiteral("ВОПРОС"), TMsgIcon::Question, TMsgButtons::YesNoCancel);
}

QString TMainWindow::AskForProjectFile() { return SaveFileName(this, SaveDialog(kProjectFilter, kProjectExtension)); }

void TMainWindow::BindProject(const QString& fileName) {
  Shell().ProjectFileName = fileName;
  UpdateCaption();
}

bool TMainWindow::SaveToAskedFile() {
  const QString file = AskForProjectFile();
  if (file.isEmpty()) return false;
  Shell().ProjectFileName = file;
  return SaveProject(file) == 0;
}

bool TMainWindow::ProjectSavedOrLeft(const QString& question) {
  switch (AskToSaveProject(question)) {
    case TMsgAnswer::Yes:
      if (!SaveToAskedFile()) return false;
      Shell().ProjectModified = false;
      return true;
    case TMsgAnswer::No:
      return true;
    default:
      return false;
  }
}

bool TMainWindow::ProjectFieldsBusy(const QString& refusal) {
  // A device operation reads and fills these fields while it runs; a
  // project loaded or reset under it would mix with what it does.
  if (!TExchangeSession::PortBusy()) return false;
  ShowBox(refusal + QStringLiteral("\rДождитесь окончания обмена с прибором."), kWarningTitle, TBoxIcon::Warning);
  return true;
}

void TMainWindow::TBNewClick() {
  if (ProjectFieldsBusy(QStringLiteral("Во время обмена с прибором новый проект создать нельзя."))) return;
  TShellState& shell = Shell();
  if (!ProjectSavedOrLeft(QStringLiteral("Сохранить текущий проект?"))) return;
  shell.ProjectModified = false;
  ResetProject();
  BindProject(QString());
}

void TMainWindow::TBOpenClick() {
  if (ProjectFieldsBusy(QStringLiteral("Во время обмена с прибором проект открыть нельзя."))) return;
  TShellState& shell = Shell();
  if (!ProjectSavedOrLeft(QStringLiteral("Сохранить проект перед закрытием?"))) return;
  const QString file = OpenFileName(this, OpenDialog(kProjectFilter, kProjectExtension));
  if (file.isEmpty()) return;
  // A failed load leaves the name of the file that failed, the caption as
  // it was and the project modified.
  shell.ProjectFileName = file;
  if (LoadProject(file) != 0) return;
  shell.ProjectModified = false;
  UpdateCaption();
}

void TMainWindow::TBSaveClick() {
  TShellState& shell = Shell();
  if (!shell.ProjectModified) return;
  if (shell.ProjectFileName.isEmpty()) {
    const QString file = AskForProjectFile();
    if (file.isEmpty()) return;
    shell.ProjectFileName = file;
    TBSaveClick();
    return;
  }
  if (SaveProject(shell.ProjectFileName) != 0) return;
  shell.ProjectModified = false;
  UpdateCaption();
}

void TMainWindow::MMFileSaveAsClick() {
  TShellState& shell = Shell();
  const QString remembered = shell.ProjectFileName;
  shell.ProjectModified = true;
  shell.ProjectFileName.clear();
  TBSaveClick();
  // A cancelled dialog keeps the old name; the project stays modified.
  if (shell.ProjectFileName.isEmpty()) shell.ProjectFileName = remembered;
  UpdateCaption();
}

void TMainWindow::TBCloseClick() {
  TShellState& shell = Shell();
  if (!ProjectSavedOrLeft(QStringLiteral("Сохранить проект перед закрытием?"))) return;
  // The fields keep their values, now belonging to no file.
  BindProject(QString());
  shell.ProjectModified = false;
}

bool TMainWindow::SaveProjectBeforeExit() {
  TShellState& shell = Shell();
  const bool saveOnExit = preferences_ && preferences_->SaveProjectOnExit->isChecked();
  if (shell.ProjectModified && !saveOnExit) {
    switch (MessageBox(this, QStringLiteral("Сохранить проект перед выходом из программы?"), QStringLiteral("ВОПРОС"),
                       TMsgIcon::Question, TMsgButtons::YesNoCancel)) {
      case TMsgAnswer::Yes:
        if (shell.ProjectFileName.isEmpty()) {
          const QString file = AskForProjectFile();
          if (file.isEmpty()) return false;
          shell.ProjectFileName = file;
        }
        // A failed save (its own box) does not keep the program running.
        if (SaveProject(shell.ProjectFileName) == 0) {
          shell.ProjectModified = false;
          UpdateCaption();
        }
        break;
      case TMsgAnswer::No:
        break;
      default:
        return false;
    }
  }
  // Saving without a question; a cancelled dialog does not stop the shutdown.
  if (saveOnExit) TBSaveClick();
  return true;
}
