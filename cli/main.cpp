// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250: the ВКС-4250 from the command line. Every command opens the port
// it is given, does its one job and closes the port; only "clock
// --set-system" changes what the instrument stores.
#include <QString>
#include <QStringList>
#include <cstring>

#include "arguments.h"
#include "commands.h"
#include "output.h"

namespace {

// One row per command: the first word is matched against name, summary goes into the tool's help,
// and the two pointers give the command's help text and run it with the words after the name.
struct TCommand {
  const char* name;
  const char* summary;
  QString (*help)();
  int (*run)(const QStringList& words);
};

// The order here is the order of the help list; lookup takes the first row whose name matches.
const TCommand kCommands[] = {
    {"ports", "COM-порты компьютера", PortsHelp, RunPorts},
    {"search", "поиск ВКС-4250 на COM-портах", SearchHelp, RunSearch},
    {"info", "модель, номер, часы и датчики прибора", InfoHelp, RunInfo},
    {"archive", "чтение архива прибора в CSV или .xlsx", ArchiveHelp, RunArchive},
    {"measure", "текущие значения каналов в CSV", MeasureHelp, RunMeasure},
    {"log", "запись измерения в историю до остановки (служба)", LogHelp, RunLog},
    {"clock", "часы прибора: чтение или установка по компьютеру", ClockHelp, RunClock},
    {"history", "история архива: загрузки, записи за период, импорт файлов", HistoryHelp, RunHistory},
    {"audit", "журнал изменений: выгрузка в CSV и проверка цепочки", AuditHelp, RunAudit},
    {"limits", "наборы границ: список, создание, назначение", LimitsHelp, RunLimits},
    {"alarms", "тревоги: список, квитирование, откладывание", AlarmsHelp, RunAlarms},
    {"excursions", "выходы за границы по записям архива в истории", ExcursionsHelp, RunExcursions},
    {"report", "отчёт за период в PDF: статистика, выходы, тревоги, подписи", ReportHelp, RunReport},
};

// Each name is padded to 11 characters so the summaries line up; for example "ports" gets 6 spaces
// before its summary.
QString ToolHelp() {
  QString text = QStringLiteral(
      "Использование: vks4250 КОМАНДА [ПАРАМЕТРЫ]\n"
      "\n"
      "Работа с термометром-регистратором ВКС-4250 через COM-порт (9600 бод,\n"
      "адрес 1).\n"
      "\n"
      "Команды:\n");
  for (const TCommand& c : kCommands)
    text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(c.name).leftJustified(11), QString::fromUtf8(c.summary));
  text += QStringLiteral(
      "\n"
      "Справка по команде: vks4250 КОМАНДА --help\n"
      "\n"
      "Коды завершения: 0 — выполнено (также после остановки по Ctrl+C);\n"
      "1 — ошибка прибора, COM-порта или файла вывода (текст ошибки — в потоке\n"
      "ошибок); 2 — неверная команда или параметры; 3 — архив прочитан и\n"
      "выведен, но не сохранён в истории (vks4250 archive).\n"
      "\n"
      "Порты называются COM1..COM256; папка LINKWIRE_PORTS_DIR со ссылками\n"
      "COMn -> /dev/... задаёт свои имена, как и для АРМ.");
  return text;
}

bool HelpWord(const QString& word) {
  return word == QLatin1String("--help") || word == QLatin1String("-h");
}

}  // namespace

// Arguments are decoded with the local 8-bit encoding. No command at all is a usage error.
int main(int argc, char** argv) {
  QStringList words;
  for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
  if (words.isEmpty()) return UsageError(QString(), QStringLiteral("не указана команда"));
  // "help X", "--help X" or "-h X" prints X's help when X names a command; otherwise, or with no
  // X, the tool's help is printed. Both exit with kDone.
  if (HelpWord(words[0]) || words[0] == QLatin1String("help")) {
    for (const TCommand& c : kCommands) {
      if (words.size() > 1 && words[1] == QLatin1String(c.name)) {
        PrintOut(c.help());
        return kDone;
      }
    }
    PrintOut(ToolHelp());
    return kDone;
  }
  for (const TCommand& c : kCommands) {
    if (words[0] != QLatin1String(c.name)) continue;
    const QStringList rest = words.mid(1);
    // --help or -h anywhere after the command prints its help instead of running it, even among
    // words the command would refuse.
    for (const QString& word : rest) {
      if (HelpWord(word)) {
        PrintOut(c.help());
        return kDone;
      }
    }
    // The command's own exit code becomes the process's.
    return c.run(rest);
  }
  return UsageError(QString(), QStringLiteral("неизвестная команда «%1»").arg(words[0]));
}
