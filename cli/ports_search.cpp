// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 ports, vks4250 search: the ports of the machine, and the ports on
// which a ВКС-4250 answers, found as the workstation finds them: the
// identify request to address 1 on each port of the range in turn, the port
// counted when the answer is "53"; a port without an answer is skipped, any
// other failure ends the search.
#include <string_view>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "instrument/parameters.h"
#include "instrument/protocol.h"
#include "interrupt.h"
#include "line.h"
#include "output.h"

namespace {

// The position (from 0) of a port given as its position in the list (from
// 1) or its name.
bool Position(const QString& text, const QStringList& names, int* position) {
  // A number from 1 to the list size is tried first; with 3 ports, "2" gives position 1, while "5"
  // is looked up as a name. A text that is neither gives false.
  int n = 0;
  if (ParseBounded(text, 1, static_cast<int>(names.size()), &n)) {
    *position = n - 1;
    return true;
  }
  const qsizetype at = names.indexOf(text);
  if (at < 0) return false;
  *position = static_cast<int>(at);
  return true;
}

}  // namespace

// Returns false at once on a line that has already failed. The library writes the list into the
// zero-filled buffer through text, and SplitList then parses it.
bool PortList(TLine& line, QStringList* names) {
  if (line.Failed()) return false;
  std::vector<char> buffer(LW_TEXT_BUFFER_SIZE, '\0');
  char* text = buffer.data();
  if (const int32_t r = EX_SearchAvailableCOMPorts(line.Handle(), 0, 0, &text); r != LW_OK)
    return line.PortFailure(r);
  SplitList(QString::fromLatin1(buffer.data()), names);
  return true;
}

QString PortsHelp() {
  return QStringLiteral(
      "Использование: vks4250 ports\n"
      "\n"
      "Перечисляет COM-порты компьютера, по одному в строке, в том порядке,\n"
      "в котором их нумерует библиотека обмена (папка LINKWIRE_PORTS_DIR,\n"
      "затем /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*).");
}

// Takes no options. An empty list is told on standard error but still exits with kDone.
int RunPorts(const QStringList& words) {
  TArguments args;
  QString error;
  if (!args.Parse(words, {}, &error)) return UsageError(QStringLiteral("ports"), error);
  TLine line;
  QStringList names;
  if (!PortList(line, &names)) return line.Report();
  for (const QString& name : names) PrintOut(name);
  if (names.isEmpty()) PrintError(QStringLiteral("COM-порты не найдены"));
  return kDone;
}

QString SearchHelp() {
  return QStringLiteral(
      "Использование: vks4250 search [--port COMn | --from A --to B]\n"
      "\n"
      "Ищет ВКС-4250: на каждом порту диапазона запрашивает прибор с адресом 1\n"
      "и выводит имена портов, где ответил ВКС-4250, по одному в строке. Порт\n"
      "без ответа пропускается; любая другая ошибка прекращает поиск.\n"
      "\n"
      "  --port COMn   проверить один порт\n"
      "  --from A      первый порт диапазона: имя (COM3) или позиция в списке\n"
      "                vks4250 ports (с 1); по умолчанию первый порт списка\n"
      "  --to B        последний порт диапазона, так же; по умолчанию последний.\n"
      "                Если A дальше B, порты проверяются в обратном порядке.\n"
      "\n"
      "Ctrl+C останавливает поиск после текущего порта.");
}

int RunSearch(const QStringList& words) {
  const QString command = QStringLiteral("search");
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"port", true}, {"from", true}, {"to", true}}, &error)) return UsageError(command, error);
  if (args.Has("port") && (args.Has("from") || args.Has("to")))
    return UsageError(command, QStringLiteral("--port нельзя указывать вместе с --from и --to"));

  TLine line;
  QStringList names;
  int first = 0;
  int last = 0;
  // With --port only that name is checked: first and last both stay 0, and the port list is not
  // read.
  if (args.Has("port")) {
    names << args.Value("port");
  } else {
    if (!PortList(line, &names)) return line.Report();
    // An empty list gives last = -1, and the loop's isEmpty test keeps it from indexing names.
    last = static_cast<int>(names.size()) - 1;
    for (const char* option : {"from", "to"}) {
      if (!args.Has(option)) continue;
      if (!Position(args.Value(option), names, std::string_view(option) == "from" ? &first : &last))
        return UsageError(command, QStringLiteral("нет порта «%1» (--%2) в списке vks4250 ports")
                                       .arg(args.Value(option), QLatin1String(option)));
    }
  }

  Interrupt::Install();
  int found = 0;
  bool stopped = false;
  QString failedPort;
  // The walk goes down when --from is past --to; for example from 5 to 2 checks 5, 4, 3, 2.
  const bool upwards = first <= last;
  for (int p = first; !names.isEmpty(); p += upwards ? 1 : -1) {
    if (Interrupt::Requested()) {
      stopped = true;
      break;
    }
    const QString& name = names[p];
    QByteArray model;
    Line::TIdentifyStep step = Line::TIdentifyStep::Done;
    if (!line.Open(name)) {
      failedPort = name;
      break;
    }
    // A failure at the Request or Answer step ends the whole search with this port's error; any
    // other step goes on to the model check.
    const int32_t r = Line::Identify(line.Handle(), model, step);
    // No answer: no instrument on this port.
    if (step == Line::TIdentifyStep::Request || step == Line::TIdentifyStep::Answer) {
      failedPort = name;
      line.PortFailure(r);
      break;
    }
    // Only a completed identify answering kModelCode is printed and counted; any other model or
    // step is passed over.
    if (step == Line::TIdentifyStep::Done && model == kModelCode) {
      PrintOut(name);
      ++found;
    }
    // Each port is closed before the next one is opened; a failed close ends the search.
    if (const int32_t c = EX_CloseCOM(line.Handle()); c != LW_OK) {
      failedPort = name;
      line.PortFailure(c);
      break;
    }
    // The walk stops after the port at last, in either direction.
    if (p == last) break;
  }

  // Ports already printed stay on standard output; the failing port's name prefixes the message,
  // and the exit code is kFailed.
  if (line.Failed()) {
    PrintError(failedPort + QStringLiteral(": ") + line.Message());
    return kFailed;
  }
  // A search stopped by Ctrl+C still exits with kDone, after telling how many were found.
  if (stopped) {
    PrintError(QStringLiteral("Поиск остановлен; найдено ВКС-4250: %1").arg(found));
    return kDone;
  }
  PrintError(found > 0 ? QStringLiteral("Найдено ВКС-4250: %1").arg(found) : QStringLiteral("ВКС-4250 не найдено"));
  return kDone;
}
