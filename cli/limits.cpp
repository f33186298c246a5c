// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 limits, alarms and excursions: the history's limit sets and their
// assignments (workstation/history/limit_store.h), its alarms with their
// acknowledgement and shelving, and the excursions of its archive records
// and measurement runs (history/excursion_query.h).
#include <QRegularExpression>
#include <cmath>

#include "arguments.h"
#include "commands.h"
#include "history/alarm_export.h"
#include "history/excursion_query.h"
#include "history/history_store.h"
#include "history/limit_store.h"
#include "output.h"

namespace {

// Opens the limits store with the access the caller chooses: read for listings, write for changes,
// acknowledgements and shelving. The location is resolved first, as in the history commands.
bool OpenLimits(const QString& database, History::TAccess access, History::TLimitStore* limits, QString* error) {
  History::TLocation location;
  if (!HistoryLocation(database, &location, error)) return false;
  if (limits->Open(location, access)) return true;
  *error = limits->ErrorText();
  return false;
}

// Fifteen significant digits print decimal inputs as typed: 0.1 comes out as "0.1", not as its
// full binary expansion.
QString Number(double value) { return QString::number(value, 'g', 15); }
// Milliseconds are shown as seconds: 90500 gives "90.5".
QString Seconds(qint64 ms) { return Number(double(ms) / 1000.0); }

// The set's name before the options, if given so.
QString TakeName(QStringList* words) {
  // "set cold --unit C" takes "cold" and leaves "--unit C". When the first word is an option, the
  // name is empty, and the caller reports it as missing.
  if (words->isEmpty() || words->first().startsWith(QLatin1String("--"))) return {};
  return words->takeFirst().trimmed();
}

// A number option: "none" takes a limit away; false with the usage error told.
bool NumberOption(const TArguments& args, const char* name, bool noneAllowed, std::optional<double>* value,
                  const QString& command, int* code) {
  // An absent option leaves *value as it was, which is how an existing set keeps the values it is
  // not given.
  if (!args.Has(name)) return true;
  const QString text = args.Value(name).trimmed();
  // "none" empties the optional, which removes that bound.
  if (noneAllowed && text == QLatin1String("none")) return value->reset(), true;
  bool ok = false;
  const double number = text.toDouble(&ok);
  // Infinity and NaN, which the text conversion can accept, are refused along with non-numbers.
  if (ok && std::isfinite(number)) return *value = number, true;
  *code = UsageError(command, QStringLiteral("--%1: «%2» — не число%3")
                                  .arg(QLatin1String(name), text,
                                       noneAllowed ? QStringLiteral(" (none — без границы)") : QString()));
  return false;
}

// A duration option in seconds, kept in milliseconds.
bool SecondsOption(const TArguments& args, const char* name, qint64* ms, const QString& command, int* code) {
  // "none" is not allowed for durations. An absent option leaves *ms unchanged.
  std::optional<double> seconds;
  if (!NumberOption(args, name, false, &seconds, command, code)) return false;
  // The seconds are rounded to the nearest millisecond: 1.5 gives 1500, and 0.0004 gives 0.
  if (seconds) *ms = qint64(std::llround(*seconds * 1000.0));
  return true;
}

// The target of --object, or --instrument with --channel.
bool TargetOption(const TArguments& args, const QString& command, History::TLimitTarget* target, int* code) {
  // Exactly one form is accepted. If both --object and an instrument or channel are given, or
  // neither, the equality holds and the options are refused.
  if (args.Has("object") == (args.Has("instrument") || args.Has("channel"))) {
    *code = UsageError(command, QStringLiteral("нужно --object ОБЪЕКТ или --instrument N --channel 1|2"));
    return false;
  }
  if (args.Has("object")) {
    *target = History::TLimitTarget::Object(args.Value("object").trimmed());
    return true;
  }
  int instrument = 0, channel = 0;
  // --instrument without --channel passes the check above but fails here, because the empty
  // channel does not parse.
  if (!ParseBounded(args.Value("instrument"), 1, 999999999, &instrument) ||
      !ParseBounded(args.Value("channel"), 1, 2, &channel)) {
    *code = UsageError(command, QStringLiteral("--instrument — номер прибора, --channel — 1 или 2"));
    return false;
  }
  *target = History::TLimitTarget::Channel(instrument, channel);
  return true;
}

// A set without that bound gets an empty CSV field.
QString Limit(const std::optional<double>& limit) { return limit ? Number(*limit) : QString(); }

// Prints all limit sets as CSV. The last column lists, separated by spaces, the keys of the
// targets the set is assigned to.
int List(const QStringList& words) {
  const QString command = QStringLiteral("limits");
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"database", true}}, &error)) return UsageError(command, error);
  History::TLimitStore limits;
  if (!OpenLimits(args.Value("database"), History::TAccess::Read, &limits, &error)) return PrintError(error), kFailed;
  QList<History::TNamedLimitSet> sets;
  QList<QPair<History::TLimitTarget, QString>> assignments;
  if (!limits.Sets(&sets) || !limits.Assignments(&assignments)) return PrintError(limits.ErrorText()), kFailed;
  QString out = QString::fromUtf8(CsvLine({QStringLiteral("set"), QStringLiteral("unit"), QStringLiteral("low"),
                                           QStringLiteral("high"), QStringLiteral("hysteresis"),
                                           QStringLiteral("delay_s"), QStringLiteral("budget_s"),
                                           QStringLiteral("budget_window_s"), QStringLiteral("no_data_s"),
                                           QStringLiteral("assigned_to")}));
  for (const History::TNamedLimitSet& s : sets) {
    QStringList targets;
    // All assignments are scanned for each set. A set assigned nowhere gets an empty assigned_to
    // field.
    for (const auto& [target, name] : assignments)
      if (name == s.name) targets << target.Key();
    out += QString::fromUtf8(CsvLine({s.name, s.set.unit, Limit(s.set.low), Limit(s.set.high), Number(s.set.hysteresis),
                                      Seconds(s.set.delayMs), Seconds(s.set.budgetMs), Seconds(s.set.budgetWindowMs),
                                      Seconds(s.set.noDataMs), targets.join(' ')}));
  }
  // The whole table is printed in one call. chopped(1) drops the final character that the last
  // CsvLine ends with.
  PrintOut(out.chopped(1));
  return kDone;
}

// Creates a set, or changes only the values given for an existing one. The options are applied to
// the stored set, or to a new empty one, and the result is saved.
int Set(QStringList words) {
  const QString command = QStringLiteral("limits set");
  const QString name = TakeName(&words);
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"unit", true}, {"low", true}, {"high", true}, {"hysteresis", true},
                   {"delay", true}, {"budget", true}, {"window", true}, {"no-data", true}, {"operator", true}},
                  &error))
    return UsageError(command, error);
  if (name.isEmpty()) return UsageError(command, QStringLiteral("не указано имя набора границ"));
  History::TLimitStore limits;
  if (!OpenLimits(args.Value("database"), History::TAccess::Write, &limits, &error)) return PrintError(error), kFailed;
  // A set that exists keeps what is not given.
  History::TNamedLimitSet set{name, {}, {}};
  bool found = false;
  if (!limits.FindSet(name, &set, &found)) return PrintError(limits.ErrorText()), kFailed;
  // Only a new set needs --unit; an existing set keeps its unit.
  if (!found && !args.Has("unit")) return UsageError(command, QStringLiteral("у нового набора нужна единица: --unit"));
  int code = kDone;
  Limits::TLimitSet& s = set.set;
  // Hysteresis is a plain number in the set, unlike the optional bounds, so it is parsed into a
  // temporary and copied only when it is given.
  std::optional<double> hysteresis;
  // Parsing stops at the first bad option and returns its usage code. Changes made by earlier
  // options stay only in memory, because nothing is saved.
  if (!NumberOption(args, "low", true, &s.low, command, &code) ||
      !NumberOption(args, "high", true, &s.high, command, &code) ||
      !NumberOption(args, "hysteresis", false, &hysteresis, command, &code) ||
      !SecondsOption(args, "delay", &s.delayMs, command, &code) ||
      !SecondsOption(args, "budget", &s.budgetMs, command, &code) ||
      !SecondsOption(args, "window", &s.budgetWindowMs, command, &code) ||
      !SecondsOption(args, "no-data", &s.noDataMs, command, &code))
    return code;
  if (hysteresis) s.hysteresis = *hysteresis;
  if (args.Has("unit")) s.unit = args.Value("unit").trimmed();
  if (!limits.SaveSet(set, args.Value("operator"))) return PrintError(limits.ErrorText()), kFailed;
  // found tells a new set from a changed one in the message.
  PrintOut(QStringLiteral("Набор границ «%1» %2: %3")
               .arg(name, found ? QStringLiteral("изменён") : QStringLiteral("создан"), History::LimitSetText(s)));
  return kDone;
}

// Serves both assign and unassign. For unassign (take) no name is read, and an empty name is
// passed to the store.
int Assign(QStringList words, bool take) {
  const QString command = take ? QStringLiteral("limits unassign") : QStringLiteral("limits assign");
  const QString name = take ? QString() : TakeName(&words);
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"object", true}, {"instrument", true}, {"channel", true}, {"operator", true},
                   {"unit", true}},
                  &error))
    return UsageError(command, error);
  if (!take && name.isEmpty()) return UsageError(command, QStringLiteral("не указано имя набора границ"));
  History::TLimitTarget target;
  int code = kDone;
  // The target is checked before the store is opened, so bad options never open the history.
  if (!TargetOption(args, command, &target, &code)) return code;
  History::TLimitStore limits;
  if (!OpenLimits(args.Value("database"), History::TAccess::Write, &limits, &error)) return PrintError(error), kFailed;
  // --unit is passed through for the store to compare against the set's unit.
  if (!limits.Assign(target, take ? QString() : name, args.Value("operator"), args.Value("unit")))
    return PrintError(limits.ErrorText()), kFailed;
  PrintOut(take ? QStringLiteral("%1: набор границ снят").arg(target.Text())
                : QStringLiteral("%1: набор границ «%2»").arg(target.Text(), name));
  return kDone;
}

}  // namespace

QString LimitsHelp() {
  return QStringLiteral(
      "Использование:\n"
      "  vks4250 limits [--database СЛУЖБА]\n"
      "  vks4250 limits set ИМЯ [--unit ЕД] [--low X|none] [--high X|none]\n"
      "                 [--hysteresis X] [--delay С] [--budget С --window С]\n"
      "                 [--no-data С] [--operator ИМЯ] [--database СЛУЖБА]\n"
      "  vks4250 limits assign ИМЯ (--object ОБЪЕКТ | --instrument N --channel 1|2)\n"
      "                 [--unit ЕД] [--operator ИМЯ] [--database СЛУЖБА]\n"
      "  vks4250 limits unassign (--object ОБЪЕКТ | --instrument N --channel 1|2)\n"
      "                 [--operator ИМЯ] [--database СЛУЖБА]\n"
      "\n"
      "Наборы границ в истории (docs/limits.md): нижняя и верхняя граница в единице\n"
      "канала (значение, равное границе, — внутри), задержка тревоги, гистерезис,\n"
      "допустимое время вне границ в скользящем окне и время без данных (все\n"
      "времена в секундах). Создание, изменение и назначение попадают в журнал\n"
      "изменений со старыми и новыми значениями.\n"
      "\n"
      "  (без действия)  наборы в CSV: set, unit, low, high, hysteresis, delay_s,\n"
      "                  budget_s, budget_window_s, no_data_s, assigned_to\n"
      "  set ИМЯ         создаёт набор (--unit обязательна) или меняет указанные\n"
      "                  значения существующего; none снимает границу\n"
      "  assign ИМЯ      назначает набор записям объекта архива (--object) или\n"
      "                  каналу прибора (--instrument, --channel); --unit — единица\n"
      "                  канала: набор другой единицы не назначается\n"
      "  unassign        снимает назначенный набор");
}

// Dispatches the limits actions. With no action, or with an option first, the sets are listed
// using all the words.
int RunLimits(const QStringList& words) {
  const QString sub = words.value(0);
  if (sub == QLatin1String("set")) return Set(words.mid(1));
  if (sub == QLatin1String("assign")) return Assign(words.mid(1), false);
  if (sub == QLatin1String("unassign")) return Assign(words.mid(1), true);
  if (sub.isEmpty() || sub.startsWith(QLatin1String("--"))) return List(words);
  return UsageError(QStringLiteral("limits"), QStringLiteral("неизвестное действие «%1»").arg(sub));
}

// --- vks4250 alarms ---

QString AlarmsHelp() {
  return QStringLiteral(
      "Использование:\n"
      "  vks4250 alarms [--open] [--from ДАТА] [--to ДАТА] [--instrument N]\n"
      "                 [--database СЛУЖБА]\n"
      "  vks4250 alarms --ack ID --user ИМЯ --comment ТЕКСТ [--database СЛУЖБА]\n"
      "  vks4250 alarms --shelve ID --until ДАТА --user ИМЯ --comment ТЕКСТ\n"
      "\n"
      "Тревоги истории: выход за границы набора, превышение допустимого времени\n"
      "вне границ, отсутствие данных. Состояния: normal, unacknowledged,\n"
      "acknowledged, returned (вернулось в норму, не квитировано), shelved.\n"
      "\n"
      "  (без действия)  тревоги в CSV, новые первыми: id, raised, source, kind,\n"
      "                  set, value, state, shelved_until, port, last_user, last_comment\n"
      "    --open        только не вернувшиеся в норму или не квитированные\n"
      "    --from, --to  поднятые за период (UTC)\n"
      "    --instrument N  только тревоги каналов прибора номер N\n"
      "  --ack ID        квитирует тревогу; нужны --user и --comment\n"
      "  --shelve ID     откладывает тревогу до --until (UTC); нужны --user и\n"
      "                  --comment; по истечении срока тревога возвращается,\n"
      "                  если её причина ещё есть");
}

// Either applies one event (acknowledge or shelve) to a single alarm and prints its resulting
// state, or lists alarms as CSV, filtered by openness, period and instrument.
int RunAlarms(const QStringList& words) {
  const QString command = QStringLiteral("alarms");
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"open", false}, {"from", true}, {"to", true}, {"instrument", true},
                   {"ack", true}, {"shelve", true}, {"until", true}, {"user", true}, {"comment", true}},
                  &error))
    return UsageError(command, error);
  const bool ack = args.Has("ack"), shelve = args.Has("shelve");
  if (ack && shelve) return UsageError(command, QStringLiteral("--ack и --shelve вместе не даются"));
  History::TLimitStore limits;
  // Write access is requested only when an event is to be applied; a listing works on a read-only
  // history.
  if (!OpenLimits(args.Value("database"), ack || shelve ? History::TAccess::Write : History::TAccess::Read, &limits,
                  &error))
    return PrintError(error), kFailed;
  // The current time is taken once, so expiry and the new event share the same instant.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (ack || shelve) {
    int id = 0;
    if (!ParseBounded(args.Value(ack ? "ack" : "shelve"), 1, 999999999, &id))
      return UsageError(command, QStringLiteral("нужен номер тревоги"));
    QDateTime until;
    // --until is parsed as a lower bound, so the exact value is kept: a bare day means midnight
    // UTC at its start.
    if (shelve && !ParseTime(args.Value("until"), false, &until))
      return UsageError(command, QStringLiteral("--until: нужна дата и время, до которых тревога отложена"));
    QString refusal;
    // Expired shelvings are ended before the new event is applied, so the event meets the alarm's
    // current state. A non-empty refusal means the store declined the event; an empty one means
    // the store failed.
    if (!limits.ExpireShelvings(now) ||
        !limits.Apply(id, ack ? Limits::TAlarmEvent::Acknowledge : Limits::TAlarmEvent::Shelve, now,
                      args.Value("user"), args.Value("comment"), shelve ? until.toMSecsSinceEpoch() : 0, &refusal)) {
      PrintError(refusal.isEmpty() ? limits.ErrorText() : QStringLiteral("Тревога № %1: %2").arg(id).arg(refusal));
      return kFailed;
    }
    History::TAlarmRecord alarm;
    bool found = false;
    // The alarm is read back so the printed state is the one the store now holds.
    if (!limits.FindAlarm(id, &alarm, &found)) return PrintError(limits.ErrorText()), kFailed;
    PrintOut(QStringLiteral("Тревога № %1: %2").arg(id).arg(Limits::AlarmStateText(alarm.alarm.state)));
    return kDone;
  }
  QDateTime from, to;
  int instrument = 0, code = kDone;
  // instrument stays 0 when --instrument is not given, so no instrument filter applies.
  if (!ParseSelection(args, command, &from, &to, &instrument, &code)) return code;
  QList<History::TAlarmRecord> alarms;
  if (!limits.Alarms(args.Has("open"), from, to, &alarms)) return PrintError(limits.ErrorText()), kFailed;
  // Instrument filtering is done here, on the source key. Alarms whose source does not parse as a
  // target, or that belong to another instrument, are dropped.
  if (instrument > 0)
    alarms.removeIf([instrument](const History::TAlarmRecord& a) {
      History::TLimitTarget target;
      return !History::TLimitTarget::FromKey(a.source, &target) || target.instrument != instrument;
    });
  QString out = QString::fromUtf8(CsvLine(History::AlarmCsvHeader()));
  // Each alarm's transitions are fetched for its row. A failure on any one alarm fails the whole
  // listing.
  for (const History::TAlarmRecord& a : alarms) {
    QList<Limits::TAlarmTransition> transitions;
    if (!limits.Transitions(a.id, &transitions)) return PrintError(limits.ErrorText()), kFailed;
    out += QString::fromUtf8(CsvLine(History::AlarmCsvRow(a, transitions)));
  }
  // The same trailing-character cut as in the limits list.
  PrintOut(out.chopped(1));
  return kDone;
}

// --- vks4250 excursions ---

QString ExcursionsHelp() {
  return QStringLiteral(
      "Использование:\n"
      "  vks4250 excursions [--from ДАТА] [--to ДАТА] [--object ОБЪЕКТ]\n"
      "                     [--instrument N] [--csv ФАЙЛ] [--database СЛУЖБА]\n"
      "\n"
      "Выходы за границы по записям архива и по записям измерений в истории:\n"
      "записи объекта судит набор границ, назначенный объекту, иначе\n"
      "назначенный каналу прибора (--instrument); записи измерения — набор,\n"
      "назначенный каналу его прибора (измерения без номера прибора и при\n"
      "--object не рассматриваются). Канал другой единицы, чем у набора,\n"
      "пропускается. Правила — docs/limits.md.\n"
      "\n"
      "CSV (в стандартный вывод или в --csv ФАЙЛ): object, run, instrument,\n"
      "channel, set, kind (high, low — выход; gap — нет данных дольше времени\n"
      "без данных), start, end, duration_s, extreme, extreme_time,\n"
      "degree_minutes, alarm_time, open, cut_by_gap; времена в UTC: записи\n"
      "архива по часам прибора, записи измерений по часам компьютера.");
}

// Judges the history against the assigned limit sets and writes one CSV block of excursions per
// judged channel, to the --csv file or, without it, to standard output.
int RunExcursions(const QStringList& words) {
  const QString command = QStringLiteral("excursions");
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"from", true}, {"to", true}, {"object", true}, {"instrument", true},
                   {"csv", true}},
                  &error))
    return UsageError(command, error);
  History::TExcursionQuery query;
  int code = kDone;
  if (!ParseSelection(args, command, &query.from, &query.to, &query.instrument, &code)) return code;
  query.object = args.Value("object");
  History::TLocation location;
  // JudgeHistory takes the location itself, so no store is opened here.
  if (!HistoryLocation(args.Value("database"), &location, &error)) return PrintError(error), kFailed;
  QList<History::TJudgedChannel> judged;
  if (!History::JudgeHistory(location, query, &judged, &error)) return PrintError(error), kFailed;
  TOutput out;
  if (!out.Open(args.Value("csv"), &error)) return PrintError(error), kFailed;
  bool written = out.Write(CsvLine(History::ExcursionCsvHeader()));
  // Once a write fails, `written` stays false and the remaining rows are skipped, but the loops
  // still run to the end.
  for (const History::TJudgedChannel& j : judged)
    for (const QStringList& row : History::ExcursionCsvRows(j)) written = written && out.Write(CsvLine(row));
  // A write failure is reported before Finish is tried.
  if (!written) return PrintError(out.ErrorText()), kFailed;
  if (!out.Finish(&error)) return PrintError(error), kFailed;
  return kDone;
}
