// Project files (".vkp"): the port, the instrument settings, the date and
// time fields, the user object names, channel 1's configuration (and which
// channel page is in front) and the measured channels. ResetProject,
// LoadProject and SaveProject; the commands that use them live in
// project_commands.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <exception>

#include "config/channel_editor.h"
#include "config/configuration_page.h"
#include "config/date_time_group.h"
#include "config/settings_group.h"
#include "config/user_objects_group.h"
#include "exchange/boxes.h"
#include "exchange/connection_page.h"
#include "exchange/shell_state.h"
#include "instrument/error_texts.h"
#include "main_window.h"
#include "measure/measurement_page.h"
#include "platform/ini_file.h"
#include "platform/spin_edit.h"

namespace {

const QString kConnection = QStringLiteral("Connection");
const QString kConfiguration = QStringLiteral("Configuration");
const QString kMeasurement = QStringLiteral("Measurement");

void SelectIndex(QComboBox* list, int index) {
  // An index beyond the items selects nothing.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QString UserObjectKey(int n) { return QStringLiteral("UserObject%1").arg(n); }

}  // namespace

int TMainWindow::ResetProject() {
  try {
    Shell().ProjectModified = false;
    Connection->COM->setCurrentIndex(Connection->COM->count() > 0 ? 0 : -1);
    Configuration->DateTime->DatePicker->setDate(QDate::currentDate());
    Configuration->DateTime->TimePicker->setTime(QTime::currentTime());
    Configuration->Settings->SetDefaultConfigurationClick();
    Configuration->SetDefaultChannalConfigurationClick();
    Measurement->MUseChannal1->setChecked(true);
    Measurement->MUseChannal2->setChecked(true);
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
  QComboBox* com = Connection->COM;
  com->setCurrentIndex(com->findText(ini.ReadString(kConnection, "COMPort", QString()), Qt::MatchExactly));

  TDateTimeGroup* dt = Configuration->DateTime;
  const QDate date = TDateTimeGroup::ParseDateText(ini.ReadString(kConfiguration, "Date", QString()));
  dt->DatePicker->setDate(date.isValid() ? date : QDate::currentDate());
  const QTime time = TDateTimeGroup::ParseTimeText(ini.ReadString(kConfiguration, "Time", QString()));
  dt->TimePicker->setTime(time.isValid() ? time : QTime::currentTime());

  TSettingsGroup* settings = Configuration->Settings;
  settings->ArchivationPeriod->SetValue(ini.ReadInteger(kConfiguration, "ArchivationPeriod", 0));
  SelectIndex(settings->Buzzer, ini.ReadInteger(kConfiguration, "Buzzer", 1));
  SelectIndex(settings->AutoOff, ini.ReadInteger(kConfiguration, "AutoOff", 0));
  SelectIndex(settings->IndicationMode, ini.ReadInteger(kConfiguration, "IndicationMode", 0));
  // The track bar keeps a position outside 4..6 at its nearer end.
  settings->Contrast->setValue(ini.ReadInteger(kConfiguration, "Contrast", 7));

  for (int n = 1; n <= 10; ++n)
    Configuration->UserObjects->SetObjectName(
        n, ini.ReadString(kConfiguration, UserObjectKey(n), QStringLiteral("ОБПЛ_%1").arg(n - 1)));

  Configuration->Channal->setCurrentIndex(ini.ReadInteger(kConfiguration, "ChannalNumber", 0) == 1 ? 1 : 0);
  Configuration->Channel1->ReadChannelKeys(ini, kConfiguration);

  Measurement->MUseChannal1->setChecked(ini.ReadBool(kMeasurement, "UseChannal1", true));
  Measurement->MUseChannal2->setChecked(ini.ReadBool(kMeasurement, "UseChannal2", true));

  Shell().ProjectModified = false;
  return 0;
}

int TMainWindow::SaveProject(const QString& fileName) {
  // Written in place: keys of others in the file survive.
  TIniFile ini(fileName);
  bool written = !ini.ReadFailed() && ini.WriteString(kConnection, "COMPort", PortName());
  TDateTimeGroup* dt = Configuration->DateTime;
  written = written && ini.WriteString(kConfiguration, "Date", TDateTimeGroup::DateText(dt->DatePicker->date())) &&
            ini.WriteString(kConfiguration, "Time", TDateTimeGroup::TimeText(dt->TimePicker->time()));
  const TSettingsGroup* settings = Configuration->Settings;
  written = written && ini.WriteInteger(kConfiguration, "ArchivationPeriod", settings->ArchivationPeriod->Value()) &&
            ini.WriteInteger(kConfiguration, "Buzzer", settings->Buzzer->currentIndex()) &&
            ini.WriteInteger(kConfiguration, "AutoOff", settings->AutoOff->currentIndex()) &&
            ini.WriteInteger(kConfiguration, "IndicationMode", settings->IndicationMode->currentIndex()) &&
            ini.WriteInteger(kConfiguration, "Contrast", settings->Contrast->value());
  for (int n = 1; n <= 10 && written; ++n)
    written = ini.WriteString(kConfiguration, UserObjectKey(n), Configuration->UserObjects->ObjectName(n));
  written = written && ini.WriteInteger(kConfiguration, "ChannalNumber", Configuration->Channal->currentIndex()) &&
            Configuration->Channel1->WriteChannelKeys(ini, kConfiguration) &&
            ini.WriteBool(kMeasurement, "UseChannal1", Measurement->MUseChannal1->isChecked()) &&
            ini.WriteBool(kMeasurement, "UseChannal2", Measurement->MUseChannal2->isChecked()) && ini.UpdateFile();
  if (!written) {
    ShowBox(QStringLiteral("Ошибка при сохранении проекта"), kErrorTitle, TBoxIcon::Error);
    Shell().ProjectModified = true;
    return -1;
  }
  Shell().ProjectModified = false;
  return 0;
}
