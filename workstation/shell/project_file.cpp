// SPDX-License-Identifier: GPL-3.0-or-later
// Project files (".vkp"): the port, the instrument settings, the date and
// time fields, the user object names, channel 1's configuration (and which
// channel page is in front) and the measured channels. ResetProject,
// LoadProject and SaveProject; the commands that use them live in
// project_commands.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <exception>

#include "config/configuration_page.h"
#include "exchange/boxes.h"
#include "exchange/connection_page.h"
#include "exchange/shell_state.h"
#include "instrument/error_texts.h"
#include "main_window.h"
#include "measure/measurement_page.h"
#include "platform/ini_file.h"

namespace {

const QString kConnection = QStringLiteral("Connection");
const QString kMeasurement = QStringLiteral("Measurement");

}  // namespace

int TMainWindow::ResetProject() {
  try {
    Shell().ProjectModified = false;
    Connection->SelectFirstPort();
    Configuration->ResetProject();
    Measurement->SetChannelUsed(1, true);
    Measurement->SetChannelUsed(2, true);
    Measurement->ClearMeasurementView();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int TMainWindow::LoadProject(const QString& fileName) {
  const TIniFile ini(fileName);
  if (ini.ReadFailed()) {
    ShowBox(QStringLiteral("Ошибка при открытии проекта"), kErrorTitle, TBoxIcon::Error);
    Shell().ProjectModified = true;
    return -1;
  }
  // A key that is missing or cannot be read gives its default.
  Connection->SelectPort(ini.ReadString(kConnection, "COMPort", QString()));

  Configuration->ReadProject(ini);

  Measurement->SetChannelUsed(1, ini.ReadBool(kMeasurement, "UseChannal1", true));
  Measurement->SetChannelUsed(2, ini.ReadBool(kMeasurement, "UseChannal2", true));

  Shell().ProjectModified = false;
  return 0;
}

int TMainWindow::SaveProject(const QString& fileName) {
  // Written in place: keys of others in the file survive.
  TIniFile ini(fileName);
  bool written = !ini.ReadFailed() && ini.WriteString(kConnection, "COMPort", PortName());
  written = written && Configuration->WriteProject(ini) &&
            ini.WriteBool(kMeasurement, "UseChannal1", Measurement->ChannelUsed(1)) &&
            ini.WriteBool(kMeasurement, "UseChannal2", Measurement->ChannelUsed(2)) && ini.UpdateFile();
  if (!written) {
    ShowBox(QStringLiteral("Ошибка при сохранении проекта"), kErrorTitle, TBoxIcon::Error);
    Shell().ProjectModified = true;
    return -1;
  }
  Shell().ProjectModified = false;
  return 0;
}
