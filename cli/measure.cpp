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

namespace {

constexpr int kDefaultPeriodMs = 950;
constexpr int kLongestPeriodMs = 3'600'000;

// "1", "2", "1,2" or "2,1": the channels in the order 1, 2.
bool ParseChannels(const QString& text, std::vector<int>* channels) {
  bool wanted[2] = {false, false};
  for (const QString& item : text.split(QLatin1Char(','))) {
    int ch = 0;
    if (!ParseBounded(item, 1, 2, &ch) || wanted[ch - 1]) return false;
    wanted[ch - 1] = true;
  }
  channels->clear();
  for (int ch = 1; ch <= 2; ++ch)
    if (wanted[ch - 1]) channels->push_back(ch);
  return true;
}

// A channel's set-up byte checked as an index of its table.
bool ReadIndex(TLine& line, const QByteArray& data, QString (*check)(const QByteArray&, int*), int* value) {
  QByteArray answer;
  if (!line.Read(data, answer)) return false;
  if (const QString why = check(answer, value); !why.isEmpty()) return line.DeviceFailure(answer, why);
  return true;
}

// One reading: its text, empty when the instrument has no value now.
bool ReadValue(TLine& line, int channel, QString* text) {
  QByteArray answer;
  if (!line.Exchange(Cmd::ReadValue, QByteArray::number(channel), TAnswerKind::Any, answer)) return false;
  if (answer == kNoValueAnswer) {
    text->clear();
    return true;
  }
  if (!AnswerAccepted(answer, TAnswerKind::Data)) return line.DeviceFailure(answer);
  qint64 units = 0;
  if (!RoundReading(QString::fromLatin1(answer), &units)) return line.DeviceFailure(answer, kBadAnswerFormat);
  *text = ReadingText(units);
  return true;
}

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
  for (const int ch : channels) {
    int code = 0;
    if (!ReadIndex(line, Param::SensorCode(ch).ReadData(), SensorCodeAnswer, &code)) return line.Report();
  }
  for (const int ch : channels) {
    int sensorClass = 0;
    if (!ReadIndex(line, Param::SensorClass(ch).ReadData(), SensorClassAnswer, &sensorClass)) return line.Report();
    header << QStringLiteral("ch%1 (%2)").arg(ch).arg(UnitNames::Name(sensorClass));
  }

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
      QStringList row = {QDateTime::currentDateTime().toString(Qt::ISODateWithMs)};
      bool read = true;
      for (const int ch : channels) {
        QString value;
        read = read && ReadValue(line, ch, &value);
        row << value;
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
