// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a settings file, a project, a results file or a preset, read
// as the program reads them: every read gives a value or its default, no
// crash, no hang. A key the program writes then reads back as written, and
// a second reading of the saved file finds every key the first one found.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "platform/ini_file.h"

namespace {

// Sections and keys the program reads, a few of each kind (integers, flags,
// texts, floating values, case and blank variants).
const char* const kKeys[][2] = {
    {"Program", "Top"},          {"Program", "LastDir"},        {"Configuration", "Date"},
    {"Configuration", "Time"},   {"Configuration", "Contrast"}, {"configuration", " sensor1 "},
    {"Configuration", "UDPC10"}, {"Configuration", "DirCoef3"}, {"Connection", "COMPort"},
    {"ChannalPreferences", "___Current"}, {"Ch_Печь", "ChannalSensor"}, {"Data", "Length"},
    {"1", "0"},                  {"Preferences", "ProjectName"}, {"Measurement", "UseCh1"},
};

QString Path() {
  static QTemporaryDir dir;
  return dir.filePath("fuzz.ini");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  static int argc = 1;
  static char name[] = "ini_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);

  const QString path = Path();
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(size));
  }
  TIniFile ini(path);
  for (const auto& k : kKeys) {
    const QString section = QString::fromUtf8(k[0]);
    const QString key = QString::fromUtf8(k[1]);
    ini.ReadString(section, key, "d");
    ini.ReadInteger(section, key, 7);
    ini.ReadBool(section, key, true);
    ini.ReadFloat(section, key, 0.5);
  }
  QStringList keys;
  for (const QString& section : ini.ReadSections())
    for (const QString& key : ini.ReadSection(section)) keys << section + '\n' + key;
  if (ini.ReadFailed()) return 0;

  if (!ini.WriteString("Configuration", "UDRL1", "-10.5") || !ini.WriteInteger("Program", "Page", -3)) __builtin_trap();
  if (!ini.UpdateFile()) return 0;
  const TIniFile again(path);
  if (again.ReadString("Configuration", "UDRL1", "") != "-10.5" || again.ReadInteger("Program", "Page", 0) != -3)
    __builtin_trap();
  // Nothing the first reading found is lost by the saving.
  for (const QString& entry : keys) {
    const QString section = entry.section('\n', 0, 0);
    const QString key = entry.section('\n', 1);
    if (!again.ValueExists(section, key)) __builtin_trap();
  }
  return 0;
}
