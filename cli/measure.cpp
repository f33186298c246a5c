// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 measure: live readings of one or both channels (command 1), a CSV
// row a cycle: the computer's time, then each measured channel's value
// rounded to 4 decimal places as the workstation shows it, an empty cell
// when the instrument has no value now ("XXX"). Before the first cycle the
// sensor code and class of each measured channel are read, as the
// workstation's measurement reads them; the class gives the unit in the
// header. The pause between cycles is the workstation's 950 ms unless said.
#include <QDateTime>
#include <optional>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "instrument/measurement_numbers.h"
#include "instrument/parameters.h"
#include "instrument/sensor_names.h"
#include "interrupt.h"
#include "line.h"
#include "output.h"
#include "readings.h"

namespace {

constexpr int kDefaultPeriodMs = kRunPauseMs;
constexpr int kLongestPeriodMs = 3'600'000;

}  // namespace

QString MeasureHelp() {
  return QStringLiteral(
             "Использование: vks4250 measure --port COMn [--channels 1,2] [--count N]\n"
             "                              [--period МС] [--csv ФАЙЛ]\n"
             "\n"
             "Измеряет текущие значения каналов и выводит строки CSV: время компьютера\n"
             "(ISO 8601 с миллисекундами), затем значение каждого канала; пустая ячейка —\n"
             "у прибора сейчас нет значения. В заголовке — единица измерения канала.\n"
             "Каждая строка выводится сразу.\n"
             "\n"
             "  --channels 1,2  каналы: 1, 2 или 1,2 (по умолчанию оба)\n"
             "  --count N       сколько строк измерить (по умолчанию — до Ctrl+C)\n"
             "  --period МС     пауза после каждой строки, 0..%1 мс (по умолчанию %2)\n"
             "  --csv ФАЙЛ      записать CSV в файл (он появляется под своим именем,\n"
             "                  когда измерение закончено)\n"
             "\n"
             "Ctrl+C останавливает измерение после текущей строки. Ошибка прибора\n"
             "(ответ «$n» или значение вне ±10000) завершает измерение с кодом 1.")
      .arg(kLongestPeriodMs)
      .arg(kDefaultPeriodMs);
}

int RunMeasure(const QStringList& words) {
  const QString command = QStringLiteral("measure");
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"port", true}, {"channels", true}, {"count", true}, {"period", true}, {"csv", true}},
                  &error))
    return UsageError(command, error);
  if (!args.Has("port")) return UsageError(command, QStringLiteral("не указан порт (--port COMn)"));
  std::vector<int> channels = {1, 2};
  if (args.Has("channels") && !ParseChannels(args.Value("channels"), &channels))
    return UsageError(command, QStringLiteral("неверный список каналов в --channels: «%1» (нужно 1, 2 или 1,2)")
                                   .arg(args.Value("channels")));
  std::optional<int> count;
  if (int n = 0; args.Has("count")) {
    if (!ParseBounded(args.Value("count"), 1, 999'999'999, &n))
      return UsageError(command, QStringLiteral("неверное число строк в --count: «%1» (нужно целое число от 1)")
                                     .arg(args.Value("count")));
    count = n;
  }
  int period = kDefaultPeriodMs;
  if (args.Has("period") && !ParseBounded(args.Value("period"), 0, kLongestPeriodMs, &period))
    return UsageError(command, QStringLiteral("неверная пауза в --period: «%1» (нужно 0..%2 мс)")
                                   .arg(args.Value("period"))
                                   .arg(kLongestPeriodMs));

  Interrupt::Install();
  TLine line;
  if (!line.Open(args.Value("port"))) return line.Report();

  // The sensor codes first, then the classes, as the workstation reads them.
  QStringList header = {QStringLiteral("time")};
  std::vector<TChannelSetUp> setUp;
  if (!ReadSetUp(line, channels, &setUp)) return line.Report();
  for (const TChannelSetUp& s : setUp)
    header << QStringLiteral("ch%1 (%2)").arg(s.channel).arg(UnitNames::Name(s.sensorClass));

  TOutput out;
  if (!out.Open(args.Value("csv"), &error)) {
    line.Failure(error);
    return line.Report();
  }
  int rows = 0;
  bool stopped = false;
  if (out.Write(CsvLine(header))) {
    while (!count || rows < *count) {
      if (Interrupt::Requested()) {
        stopped = true;
        break;
      }
      QStringList row = {LocalTimeText(QDateTime::currentDateTime())};
      bool read = true;
      for (const int ch : channels) {
        std::optional<qint64> units;
        read = read && ReadValue(line, ch, &units);
        row << (units ? ReadingText(*units) : QString());
      }
      // A row cut short by a failure is not written.
      if (!read || !out.Write(CsvLine(row))) break;
      ++rows;
      if ((!count || rows < *count) && !Interrupt::Pause(period)) {
        stopped = true;
        break;
      }
    }
  }
  line.Close();

  if (const int code = line.EndWithFile(rows == 0, [&](QString* why) { return out.Finish(why); }); code != kDone)
    return code;
  if (stopped) PrintError(QStringLiteral("Измерение остановлено: строк %1").arg(rows));
  return kDone;
}
