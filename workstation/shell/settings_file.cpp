// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "VKS4250ARM.ini": read once at start-up, written once at
// shutdown (the channel presets are saved in it as they change).
//
// Which file, in this order:
//  1. The file beside the program, when there is one: an operator may copy
//     the file of another computer there, installed program or not. It is
//     written back there when the folder can be written. When it cannot,
//     the first save goes to the user's folder (the whole file with the
//     changes, so that no preset or unknown key of it is lost), and that
//     copy is read from then on.
//  2. Without one, a program that is not installed, in a folder it may
//     write, makes its file beside itself.
//  3. Otherwise the user's folder: $XDG_CONFIG_HOME/VKS4250ARM, else
//     ~/.config/VKS4250ARM (an installed program keeps each user's settings
//     there).
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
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

QString UserFolder() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  const QString base = xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg);
  return base + "/VKS4250ARM";
}

QString UserFile() { return UserFolder() + "/" + kFileName; }

// Whether a file can be made in the folder (the file is saved through a
// temporary file beside it): permission bits say too little (root passes
// them, read-only mounts do not show in them).
bool FolderWritable(const QString& dir) {
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
  QTemporaryFile probe(dir + "/.VKS4250ARM-XXXXXX");
  return probe.open();
}

// An installed program has its shared files beside its folder.
bool Installed(const QString& programDir) { return QFileInfo(programDir + "/../share/vks4250").isDir(); }

}  // namespace

QString TMainWindow::SettingsFileName() const {
  const QString dir = Shell().ProgramDir;
  const QString beside = dir + "/" + kFileName;
  if (QFileInfo::exists(beside)) {
    if (FolderWritable(dir) || !QFileInfo::exists(UserFile())) return beside;
    return UserFile();
  }
  if (!Installed(dir) && FolderWritable(dir)) return beside;
  return UserFile();
}

QString TMainWindow::SettingsFileForSaving() const {
  const QString file = SettingsFileName();
  if (FolderWritable(QFileInfo(file).absolutePath())) return file;
  // The file beside the program cannot be written: its copy in the user's
  // folder takes the changes from now on.
  QDir().mkpath(UserFolder());
  if (file != UserFile() && QFile::copy(file, UserFile()))
    QFile::setPermissions(UserFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return UserFile();
}

// The presets are saved into the settings file as they change, and the
// archive's copies before a clearing lie beside it: the folder that takes
// the next save.
QString TMainWindow::SettingsFolder() const { return QFileInfo(SettingsFileForSaving()).absolutePath(); }

void TMainWindow::ReadSettings() {
  TShellState& shell = Shell();
  const TIniFile ini(SettingsFileName());

  const QString program = QStringLiteral("Program");
  const int top = ini.ReadInteger(program, "Top", 0);
  const int left = ini.ReadInteger(program, "Left", 0);
  const int height = ini.ReadInteger(program, "Height", 600);
  const int width = ini.ReadInteger(program, "Width", 800);
  // The outer frame's place and size, as the program has always kept them.
  SetFrameRect(QRect(left, top, width, height));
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
    // The history of archive records: a section of its own, which the
    // program's older versions pass over.
    const QString history = QStringLiteral("History");
    preferences_->SaveArchiveToHistory->setChecked(ini.ReadBool(history, "SaveArchive", true));
    preferences_->HistoryDatabase->setText(ini.ReadString(history, "Database", QString()));
    preferences_->AuditOperator->setText(ini.ReadString(history, "Operator", QString()));
    preferences_->ReportLaboratory->setText(ini.ReadString(history, "Laboratory", QString()));
  }
}

void TMainWindow::WriteSettings() {
  TShellState& shell = Shell();
  TIniFile ini(SettingsFileForSaving());
  // A file that exists but cannot be read is left alone.
  if (ini.ReadFailed()) return;

  const QString program = QStringLiteral("Program");
  const QRect frame = FrameRect();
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
  if (preferences_) {
    const QString history = QStringLiteral("History");
    ini.WriteBool(history, "SaveArchive", preferences_->SaveArchiveToHistory->isChecked());
    ini.WriteString(history, "Database", preferences_->HistoryDatabase->text().trimmed());
    ini.WriteString(history, "Operator", preferences_->AuditOperator->text().trimmed());
    ini.WriteString(history, "Laboratory", preferences_->ReportLaboratory->text().trimmed());
  }
  ini.UpdateFile();
}
