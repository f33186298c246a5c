// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 log: a measurement run that goes on until it is stopped (Ctrl+C,
// SIGTERM; a service's stop), every row written to the measurement journal
// of the history and, when asked, to one CSV file a day. The run's requests
// and pauses are those of vks4250 measure (readings.h); the instrument's
// clock is read after the set-up, at the start and after each reconnect.
//
// What the line does to the run:
//   an error answer of a channel   the row is written flagged, with the
//                                  error's text; the run goes on
//   the port fails (an adapter     a gap row with the failure's text; the
//   pulled, another program took   port is closed and opened again after
//   it, the instrument silent)     1 s, 2 s, 4 s ... up to 60 s until the
//                                  instrument answers, the set-up and the
//                                  clock read again; the next row tells so
// A failure before the run starts (the port, the set-up) ends the command
// as in the tool's other commands: the service restarts it.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <optional>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "daily_csv.h"
#include "history/journal_writer.h"
#include "history/live_limits.h"
#include "instrument/measurement_numbers.h"
#include "instrument/sensor_names.h"
#include "instrument/answer_data.h"
#include "instrument/parameters.h"
#include "interrupt.h"
#include "line.h"
#include "output.h"
#include "readings.h"

namespace {

constexpr int kLongestIntervalMs = 3'600'000;
constexpr int kFirstRetryMs = 1000;
constexpr int kRetryGrowth = 60;  // the longest pause, in first pauses
// The longest a run's start waits for the history (its statements' own
// deadline and a connection's time-out), and a stop for what waits.
constexpr int kBeginWaitMs = 15'000;
constexpr int kStopMs = 1500;
// The alarms' transitions still waiting get this much of a stop.
constexpr int kLimitsStopMs = 300;
// How long an --on-alarm command may run.
constexpr int kCommandTimeoutMs = 30'000;

// "0", "5", "0.5", "0.25": whole milliseconds, 0..kLongestIntervalMs.
bool ParseSeconds(const QString& text, int* ms) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() > 2 || (parts.size() == 2 && (parts[1].isEmpty() || parts[1].size() > 3))) return false;
  int whole = 0, fraction = 0;
  if (!ParseBounded(parts[0], 0, kLongestIntervalMs / 1000, &whole)) return false;
  if (parts.size() == 2 && !ParseBounded(parts[1].leftJustified(3, QLatin1Char('0')), 0, 999, &fraction)) return false;
  *ms = whole * 1000 + fraction;
  return *ms <= kLongestIntervalMs;
}

// The first pause between attempts to reach the instrument again; tests
// shorten it through VKS4250_LOG_RETRY_MS.
int FirstRetryMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VKS4250_LOG_RETRY_MS", &ok);
  return ok && ms > 0 ? ms : kFirstRetryMs;
}

QString SecondsText(int ms) { return QString::number(ms / 1000.0, 'g', 4); }

// Says a failure once for each stretch of failures of its kind.
class TOnce {
 public:
  // `what` tells one failure from another; `text` is what is said.
  void Say(const QString& what, const QString& text) {
    if (what != said_) PrintError(text);
    said_ = what;
  }
  void Say(const QString& text) { Say(text, text); }
  void Clear() { said_.clear(); }
  bool Said() const { return !said_.isEmpty(); }

 private:
  QString said_;
};

QString SetUpText(const std::vector<TChannelSetUp>& setUp) {
  QStringList items;
  for (const TChannelSetUp& s : setUp)
    items << QStringLiteral("канал %1 — %2 (%3)")
                 .arg(s.channel)
                 .arg(SensorNames::Name(s.sensorCode), UnitNames::Name(s.sensorClass));
  return items.join(QStringLiteral(", "));
}

// The port opened, the set-up and the clock read: the instrument answers.
bool Connect(TLine& line, const QString& port, const std::vector<int>& channels, std::vector<TChannelSetUp>* setUp,
             TClockReading* clock) {
  line.Close();
  line.ClearFailure();
  return line.Open(port) && ReadSetUp(line, channels, setUp) && ReadClock(line, clock);
}

QString ClockText(const TClockReading& clock) {
  return Showable(clock) ? QStringLiteral("часы прибора %1 %2")
                               .arg(clock.date.toString(QStringLiteral("dd.MM.yyyy")),
                                    clock.time.toString(QStringLiteral("HH:mm:ss")))
                         : QStringLiteral("часы прибора: %1").arg(kClockFormatWarning);
}

}  // namespace

QString LogHelp() {
  return QStringLiteral(
             "Использование: vks4250 log --port COMn [--channels 1,2] [--interval С]\n"
             "                          [--csv-dir ПАПКА] [--database СЛУЖБА]\n"
             "                          [--on-alarm КОМАНДА [--on-alarm-timeout С]]\n"
             "\n"
             "Измеряет текущие значения каналов, как vks4250 measure, до остановки\n"
             "(Ctrl+C, SIGTERM) и записывает каждую строку в журнал измерений истории\n"
             "(раз в секунду на диск): по умолчанию файл\n"
             "$XDG_DATA_HOME/VKS4250ARM/history.sqlite, --database СЛУЖБА — база на\n"
             "сервере PostgreSQL. В начале и после восстановления связи читаются датчики\n"
             "каналов и часы прибора.\n"
             "\n"
             "  --channels 1,2  каналы: 1, 2 или 1,2 (по умолчанию оба)\n"
             "  --interval С    пауза после каждой строки, 0..%1 с, можно с долями\n"
             "                  (по умолчанию %2)\n"
             "  --csv-dir ПАПКА  ещё и CSV: файл в день ПАПКА/COMn-ГГГГ-ММ-ДД.csv,\n"
             "                  каждая строка дописывается сразу; столбцы: time, значения\n"
             "                  каналов, status (error — ошибка прибора, gap — нет связи),\n"
             "                  note. Если файл дня начат с другим заголовком (другие\n"
             "                  каналы, другая единица), строки идут рядом в\n"
             "                  COMn-ГГГГ-ММ-ДД-2.csv, -3, ...: в первый с тем же\n"
             "                  заголовком или ещё не созданный\n"
             "  --on-alarm КОМАНДА  при каждой тревоге и её снятии запускает КОМАНДУ\n"
             "                  (без оболочки; тревога в переменных окружения VKS_ALARM_*,\n"
             "                  cli/README.md); не дольше --on-alarm-timeout (по\n"
             "                  умолчанию 30 с), затем она останавливается\n"
             "\n"
             "Границы: если в истории каналу этого прибора назначен набор границ\n"
             "(vks4250 limits assign), номер прибора читается при подключении, каждая\n"
             "строка проверяется (docs/limits.md), каждая тревога и её снятие\n"
             "записываются в историю и в стандартный поток ошибок строкой с приоритетом\n"
             "syslog: «<3>Тревога: ...», «<4>Тревога снята: ...».\n"
             "\n"
             "Ошибка прибора в ответе (например «$12») записывается строкой с отметкой,\n"
             "измерение продолжается. Если COM-порт пропал, занят другой программой или\n"
             "прибор не отвечает, записывается разрыв, и порт открывается снова через\n"
             "1, 2, 4 ... до 60 с, пока прибор не ответит. Запись, которую вела\n"
             "завершившаяся аварийно программа, при запуске отмечается прерванной.\n"
             "Ошибка до начала записи (порт, датчики) завершает команду с кодом 1.")
      .arg(kLongestIntervalMs / 1000)
      .arg(SecondsText(kRunPauseMs));
}

int RunLog(const QStringList& words) {
  const QString command = QStringLiteral("log");
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"port", true}, {"channels", true}, {"interval", true}, {"csv-dir", true}, {"database", true},
                   {"on-alarm", true}, {"on-alarm-timeout", true}},
                  &error))
    return UsageError(command, error);
  if (!args.Has("port")) return UsageError(command, QStringLiteral("не указан порт (--port COMn)"));
  const QString port = args.Value("port");
  std::vector<int> channels = {1, 2};
  if (args.Has("channels") && !ParseChannels(args.Value("channels"), &channels))
    return UsageError(command, QStringLiteral("неверный список каналов в --channels: «%1» (нужно 1, 2 или 1,2)")
                                   .arg(args.Value("channels")));
  int pause = kRunPauseMs;
  if (args.Has("interval") && !ParseSeconds(args.Value("interval"), &pause))
    return UsageError(command, QStringLiteral("неверная пауза в --interval: «%1» (нужно 0..%2 с)")
                                   .arg(args.Value("interval"))
                                   .arg(kLongestIntervalMs / 1000));
  int commandTimeout = kCommandTimeoutMs;
  if (args.Has("on-alarm-timeout") && (!ParseSeconds(args.Value("on-alarm-timeout"), &commandTimeout) || commandTimeout == 0))
    return UsageError(command, QStringLiteral("неверное время в --on-alarm-timeout: «%1» (нужно 1..%2 с)")
                                   .arg(args.Value("on-alarm-timeout"))
                                   .arg(kLongestIntervalMs / 1000));
  if (args.Has("on-alarm") && QProcess::splitCommand(args.Value("on-alarm")).isEmpty())
    return UsageError(command, QStringLiteral("пустая команда в --on-alarm"));
  TDailyCsv csv(args.Value("csv-dir"), port);
  if (csv.Enabled() && !QDir().mkpath(args.Value("csv-dir")))
    return PrintError(QStringLiteral("Не удалось создать папку %1").arg(args.Value("csv-dir"))), kFailed;

  Interrupt::Install();
  History::TLocation location;
  if (!HistoryLocation(args.Value("database"), &location, &error)) return PrintError(error), kFailed;
  {
    // Runs whose program died are closed as interrupted before this one,
    // after the rows an earlier logger could not write are written.
    History::TMeasurementJournal journal;
    if (!journal.Open(location)) return PrintError(journal.ErrorText()), kFailed;
    QList<History::TRun> marked;
    if (!journal.MarkInterrupted(&marked, History::TRunWriter::Logger)) return PrintError(journal.ErrorText()), kFailed;
    for (const History::TRun& r : marked)
      PrintError(QStringLiteral("Запись измерения №%1 (%2, начата %3) прервана: программа, которая её вела, "
                                "завершилась, не закончив её; строк %4")
                     .arg(r.id)
                     .arg(r.port, r.started.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
                     .arg(r.rows));
  }

  TLine line;
  std::vector<TChannelSetUp> setUp;
  TClockReading clock;
  if (!Connect(line, port, channels, &setUp, &clock)) return line.Report();

  // The limits the history assigns to this instrument's channels: its
  // number is read only when some channel has a set.
  History::TLiveLimits limits(
      {location, port, args.Value("on-alarm"), commandTimeout, [](const QString& text) { PrintError("<4>" + text); }});
  int instrument = 0;
  if (limits.AnyChannelAssigned()) {
    QByteArray answer;
    if (!line.ReadAside(Param::DeviceNumber.ReadData(), answer) || !DeviceNumberAnswer(answer, &instrument).isEmpty())
      PrintError(QStringLiteral("Номер прибора не прочитан: границы не проверяются"));
  }
  const auto loadLimits = [&] {
    std::array<QString, 2> units;
    for (const TChannelSetUp& s : setUp) units[std::size_t(s.channel - 1)] = UnitNames::Name(s.sensorClass);
    if (const QString said = limits.Load(instrument, units); !said.isEmpty())
      PrintError(QStringLiteral("Границы: %1").arg(said));
  };
  // Each transition on standard error with its syslog priority: the systemd
  // journal files a raised alarm as an error, its return as a warning.
  const auto judge = [&](qint64 ms, const std::array<std::optional<double>, 2>& values) {
    for (const History::TLiveAlarm& a : limits.Row(ms, values))
      if (a.raised || a.kind != History::TAlarmKind::Budget)
        PrintError((a.raised ? QStringLiteral("<3>") : QStringLiteral("<4>")) + History::LiveAlarmText(a));
  };
  loadLimits();

  // The history is written from a thread of its own: measuring goes on at
  // its pace whatever the store does, rows wait for it in memory (and are in
  // the CSV at once).
  History::TJournalWriter writer;
  History::TRun run;
  // A run a sensor set-up: a changed one ends the run and begins the next,
  // so that no value is filed under another sensor's unit.
  const auto begin = [&](const QString& how) {
    run = History::TRun();
    run.port = port;
    run.writer = History::TRunWriter::Logger;
    run.instrument = instrument;
    for (const TChannelSetUp& s : setUp) {
      History::TRunChannel& ch = run.channels[static_cast<std::size_t>(s.channel - 1)];
      ch = {true, s.sensorCode, SensorNames::Name(s.sensorCode), s.sensorClass, UnitNames::Name(s.sensorClass)};
    }
    if (Showable(clock)) run.instrumentClock = QDateTime(clock.date, clock.time, Qt::UTC);
    writer.Begin(location, run);
    QString why;
    if (!writer.WaitBegun(&run, &why, kBeginWaitMs)) return PrintError(why), false;
    PrintError(QStringLiteral("Запись измерения №%1 на %2 %3: %4; %5")
                   .arg(run.id)
                   .arg(port, how, SetUpText(setUp), ClockText(clock)));
    return true;
  };
  if (!begin(QStringLiteral("начата"))) return kFailed;

  TOnce journalFailure, journalDrops, csvFailure, deviceFailure;
  qint64 appended = 0;  // rows of this run
  const auto keep = [&](const History::TRunRow& row) {
    writer.Append(row);
    ++appended;
    // What the writer met shows here, a row later at most.
    const History::TWriterState state = writer.State();
    if (!state.failure.isEmpty())
      journalFailure.Say(QStringLiteral("waiting"), QStringLiteral("Не удалось записать строки в историю: %1; строки ждут "
                                                                   "в памяти, измерение продолжается")
                                                        .arg(state.failure));
    else if (journalFailure.Said())
      PrintError(QStringLiteral("Строки, ждавшие записи, записаны в историю")), journalFailure.Clear();
    if (state.dropped > 0)
      journalDrops.Say(QStringLiteral("Строк, ждущих записи в историю, больше %1: самые старые не попадут в историю%2")
                           .arg(History::kJournalMostKept)
                           .arg(csv.Enabled() ? QStringLiteral(" (они есть в CSV)") : QString()));
    QString why;
    if (!csv.Enabled()) return;
    if (csv.Write(run, row, &why))
      csvFailure.Clear();
    else
      csvFailure.Say(why);
  };

  bool stopped = false;
  QString resumed;  // the note of the first row after a reconnect
  while (!stopped) {
    if (Interrupt::Requested()) break;
    History::TRunRow row;
    row.taken = QDateTime::currentDateTimeUtc();
    row.note = resumed;
    QStringList errors;
    for (const int ch : channels) {
      std::optional<qint64> units;
      if (ReadValue(line, ch, &units)) {
        if (units) row.values[static_cast<std::size_t>(ch - 1)] = ReadingValue(*units);
        continue;
      }
      if (line.PortFailed()) break;
      errors << line.Message();
      line.ClearFailure();
    }
    if (line.PortFailed()) {
      // A gap: the row under way is not kept; the gap is, with its reason.
      History::TRunRow gap;
      gap.taken = row.taken;
      gap.flags = History::TRunRow::LineGap;
      gap.note = line.Message();
      keep(gap);
      const int first = FirstRetryMs();
      int wait = first;
      PrintError(QStringLiteral("Нет связи с прибором на %1: %2").arg(port, line.Message()));
      for (;;) {
        line.Close();
        if (!Interrupt::Pause(wait)) {
          stopped = true;
          break;
        }
        std::vector<TChannelSetUp> now;
        if (Connect(line, port, channels, &now, &clock)) {
          resumed = QStringLiteral("связь восстановлена; %1").arg(ClockText(clock));
          PrintError(QStringLiteral("Связь с прибором на %1 восстановлена, запись продолжается: %2").arg(port, resumed));
          if (now != setUp) {
            setUp = now;
            loadLimits();
            writer.End(History::TRunEnd::Stopped);
            PrintError(QStringLiteral("Запись измерения №%1 закончена: датчики каналов сменились; строк %2")
                           .arg(run.id)
                           .arg(appended));
            appended = 0;
            if (!begin(QStringLiteral("начата после смены датчиков"))) return kFailed;
          }
          break;
        }
        // No values meanwhile: the no-data time runs.
        judge(QDateTime::currentMSecsSinceEpoch(), {});
        wait = std::min(wait * 2, first * kRetryGrowth);
        PrintError(QStringLiteral("Нет связи с прибором на %1: %2; следующая попытка через %3 с")
                       .arg(port, line.Message(), SecondsText(wait)));
      }
      line.ClearFailure();
      continue;
    }
    resumed.clear();
    if (!errors.isEmpty()) {
      row.flags |= History::TRunRow::ErrorAnswer;
      QStringList notes;
      if (!row.note.isEmpty()) notes << row.note;
      row.note = (notes + errors).join(QStringLiteral("; "));
      deviceFailure.Say(errors.join(QStringLiteral("; ")), QStringLiteral("Строка %1: %2; запись продолжается")
                            .arg(appended + 1)
                            .arg(errors.join(QStringLiteral("; "))));
    } else {
      deviceFailure.Clear();
    }
    keep(row);
    judge(row.taken.toMSecsSinceEpoch(), row.values);
    if (!Interrupt::Pause(pause)) stopped = true;
  }
  line.Close();
  limits.Stop(kLimitsStopMs);

  // A stop is honoured within kStopMs whatever the history does: what it
  // has not taken by then is kept for the next start.
  writer.End(History::TRunEnd::Stopped);
  QString lost, saved;
  const bool kept = writer.Stop(kStopMs, &lost, &saved);
  if (!saved.isEmpty())
    PrintError(QStringLiteral("История не приняла последние строки записи измерения №%1: они сохранены в файле %2 и "
                              "будут записаны в историю при следующем запуске")
                   .arg(run.id)
                   .arg(saved));
  if (!kept) {
    PrintError(QStringLiteral("Не удалось закончить запись измерения №%1 в истории: %2").arg(run.id).arg(lost));
    return kFailed;
  }
  PrintError(QStringLiteral("Запись измерения №%1 остановлена: строк %2").arg(run.id).arg(appended));
  return kDone;
}
