// The settings file "VKS4250ARM.ini": read once at start-up, written once at
// shutdown. It lies beside the program; for an installed program, or when
// that folder cannot be written, in the user's configuration folder instead.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTabWidget>

#include "config/configuration_page.h"
#include "exchange/connection_page.h"
#include "exchange/shell_state.h"
#include "main_window.h"
#include "measure/measurement_page.h"
#include "platform/ini_file.h"
#include "preferences_window.h"

namespace {

const QString kFileName = QStringLiteral("VKS4250ARM.ini");

QString ConfigFolder() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  const QString base = xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg);
  return base + "/VKS4250ARM";
}

}  // namespace

// Whether a file can be made in the folder: permission bits say too little
// (root passes them, read-only mounts do not show in them).
static bool FolderWritable(const QString& dir) {
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
  QTemporaryFile probe(dir + "/.VKS4250ARM-XXXXXX");
  return probe.open();
}

QString TMainWindow::SettingsFolder() const {
  const QString dir = Shell().ProgramDir;
  // An installed program (its shared files beside its folder) keeps the
  // settings of each user in the user's own folder, even where it could
  // write beside itself.
  const bool installed = QFileInfo(dir + "/../share/vks4250").isDir();
  if (!installed && FolderWritable(dir)) return dir;
  QDir().mkpath(ConfigFolder());
  return ConfigFolder();
}

QString TMainWindow::SettingsFileName() const { return SettingsFolder() + "/" + kFileName; }

void TMainWindow::ReadSettings() {
  TShellState& shell = Shell();
  const TIniFile ini(SettingsFileName());

  const QString program = QStringLiteral("Program");
  const int top = ini.ReadInteger(program, "Top", 0);
  const int left = ini.ReadInteger(program, "Left", 0);
  const int height = ini.ReadInteger(program, "Height", 600);
  const int width = ini.ReadInteger(program, "Width", 800);
  resize(qMax(width, 800), qMax(height, 600));
  move(left, top);
  const int page = ini.ReadInteger(program, "Page", 0);
  if (page >= 0 && page < Pages->count()) Pages->setCurrentIndex(page);
  shell.LastDir = ini.ReadString(program, "LastDir", QString());

  Configuration->ReadSettings(ini);
  Connection->ReadSettings(ini);
  Measurement->ReadSettings(ini);

  const QString preferences = QStringLiteral("Preferences");
  if (preferences_) {
    preferences_->ReadArchive->setChecked(ini.ReadBool(preferences, "ReadArchive", true));
    preferences_->RecoverArchive->setChecked(ini.ReadBool(preferences, "RecoverArchive", true));
    preferences_->SaveProjectOnExit->setChecked(ini.ReadBool(preferences, "SaveProjectOnExit", true));
    preferences_->OpenLastProject->setChecked(ini.ReadBool(preferences, "OpenLastProject", true));
    preferences_->ReadArchiveClick();
    shell.ProjectFileName = preferences_->OpenLastProject->isChecked()
                                ? ini.ReadString(preferences, "ProjectName", QString())
                                : QString();
  }
}

void TMainWindow::WriteSettings() {
  TShellState& shell = Shell();
  TIniFile ini(SettingsFileName());
  // A file that exists but cannot be read is left alone.
  if (ini.ReadFailed()) return;

  const QString program = QStringLiteral("Program");
  const QRect frame = geometry();
  ini.WriteInteger(program, "Top", frame.top());
  ini.WriteInteger(program, "Left", frame.left());
  ini.WriteInteger(program, "Height", frame.height());
  ini.WriteInteger(program, "Width", frame.width());
  ini.WriteInteger(program, "Page", Pages->currentIndex());
  ini.WriteString(program, "LastDir", shell.LastDir);

  Configuration->WriteSettings(ini);
  Connection->WriteSettings(ini);
  Measurement->WriteSettings(ini);

  const QString preferences = QStringLiteral("Preferences");
  if (preferences_) {
    ini.WriteBool(preferences, "ReadArchive", preferences_->ReadArchive->isChecked());
    ini.WriteBool(preferences, "RecoverArchive", preferences_->RecoverArchive->isChecked());
    ini.WriteBool(preferences, "SaveProjectOnExit", preferences_->SaveProjectOnExit->isChecked());
    ini.WriteBool(preferences, "OpenLastProject", preferences_->OpenLastProject->isChecked());
  }
  ini.WriteString(preferences, "ProjectName", shell.ProjectFileName);
  ini.UpdateFile();
}
