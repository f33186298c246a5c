// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 info, vks4250 clock: what the instrument says of itself, and its
// clock, read back as the workstation reads it (the block length 7, then
// registers 0..6 as a block and the year byte) or set from the computer's
// clock as the workstation writes it (the 17-byte block, then 0 into the
// control register so that the clock runs; no write enable is needed),
// read back just before and recorded in the history's audit trail.
#include <QDateTime>
#include <algorithm>

#include "arguments.h"
#include "commands.h"
#include "history/audit_record.h"
#include "instrument/answer_data.h"
#include "instrument/clock_block.h"
#include "instrument/parameters.h"
#include "instrument/sensor_names.h"
#include "interrupt.h"
#include "line.h"
#include "readings.h"
#include "output.h"

namespace {

QString ClockText(const QDate& date, const QTime& time) {
  return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

bool RequirePort(const TArguments& args, const QString& command, int* exitCode) {
  if (args.Has("port")) return true;
  *exitCode = UsageError(command, QStringLiteral("не указан порт (--port COMn)"));
  return false;
}

// "key: value" lines with the values in one column.
class TKeyValues {
 public:
  explicit TKeyValues(const QStringList& keys) {
    for (const QString& key : keys) width_ = std::max(width_, key.size() + 1);
  }
  void Show(const QString& key, const QString& value) const {
    PrintOut((key + QLatin1Char(':')).leftJustified(width_ + 1) + value);
  }

 private:
  qsizetype width_ = 0;
};

QString ChannelKey(int channel, const char* what) {
  return QStringLiteral("Канал %1, %2").arg(channel).arg(QString::fromUtf8(what));
}

}  // namespace

QString InfoHelp() {
  return QStringLiteral(
      "Использование: vks4250 info --port COMn\n"
      "\n"
      "Выводит модель прибора, его номер, показания его часов и датчики обоих\n"
      "каналов (код, название, номер, класс, единица измерения) строками\n"
      "«ключ: значение». Ничего не записывает в прибор, кроме длины блока\n"
      "перед чтением часов.");
}

int RunInfo(const QStringList& words) {
  const QString command = QStringLiteral("info");
  TArguments args;
  QString error;
  int exitCode = kDone;
  if (!args.Parse(words, {{"port", true}}, &error)) return UsageError(command, error);
  if (!RequirePort(args, command, &exitCode)) return exitCode;

  const char* channelKeys[] = {"код датчика", "датчик", "номер датчика", "класс датчика", "единица измерения"};
  QStringList keys = {QStringLiteral("Модель"), QStringLiteral("Номер прибора"), QStringLiteral("Часы прибора")};
  for (int ch = 1; ch <= 2; ++ch)
    for (const char* key : channelKeys) keys << ChannelKey(ch, key);
  const TKeyValues out(keys);

  // A few exchanges: Ctrl+C lets them end, so the port is closed as always.
  Interrupt::Install();
  TLine line;
  if (!line.Open(args.Value("port"))) return line.Report();
  QByteArray model;
  Line::TIdentifyStep step = Line::TIdentifyStep::Done;
  if (const int32_t r = Line::Identify(line.Handle(), model, step); r != LW_OK) {
    line.PortFailure(r);
    return line.Report();
  }
  if (model != kModelCode) {
    line.Failure(QStringLiteral("Ответивший прибор не является ВКС-4250 (код модели «%1»)").arg(QString::fromLatin1(model)));
    return line.Report();
  }
  out.Show(keys[0], QStringLiteral("ВКС-4250 (%1)").arg(QString::fromLatin1(model)));

  int number = 0;
  QByteArray answer;
  if (!line.Exchange(Cmd::Read, Param::DeviceNumber.ReadData(), TAnswerKind::Unbounded, answer)) return line.Report();
  if (const QString why = DeviceNumberAnswer(answer, &number); !why.isEmpty()) {
    line.DeviceFailure(answer, why);
    return line.Report();
  }
  out.Show(keys[1], QString::number(number));

  TClockReading clock;
  if (!ReadClock(line, &clock)) return line.Report();
  out.Show(keys[2], Showable(clock) ? ClockText(clock.date, clock.time) : kClockFormatWarning);

  for (int ch = 1; ch <= 2; ++ch) {
    int code = 0, sensorNumber = 0, sensorClass = 0;
    if (!line.ReadWhole(Param::SensorCode(ch).ReadData(), &code) ||
        !line.ReadWhole(Param::SensorNumber(ch).ReadData(), &sensorNumber) ||
        !line.ReadWhole(Param::SensorClass(ch).ReadData(), &sensorClass))
      return line.Report();
    const QString name = SensorNames::Name(code);
    const QString unit = UnitNames::Name(sensorClass);
    out.Show(ChannelKey(ch, channelKeys[0]), QString::number(code));
    out.Show(ChannelKey(ch, channelKeys[1]), name.isEmpty() ? QStringLiteral("неизвестный код") : name);
    out.Show(ChannelKey(ch, channelKeys[2]), QString::number(sensorNumber));
    out.Show(ChannelKey(ch, channelKeys[3]), QString::number(sensorClass));
    out.Show(ChannelKey(ch, channelKeys[4]), unit.isEmpty() ? QStringLiteral("неизвестный класс") : unit);
  }
  return kDone;
}

QString ClockHelp() {
  return QStringLiteral(
      "Использование: vks4250 clock --port COMn [--set-system [--operator ИМЯ]\n"
      "                     [--reason ТЕКСТ] [--database СЛУЖБА | --no-audit]]\n"
      "\n"
      "Без --set-system выводит показания часов прибора (дд.ММ.гггг чч:мм:сс).\n"
      "\n"
      "  --set-system  установить часы прибора по часам компьютера (местное\n"
      "                время); единственная команда, которая меняет данные\n"
      "                прибора. Часы прибора считываются перед записью, и\n"
      "                установка записывается в журнал изменений истории\n"
      "                (vks4250 audit): показания до и после, итог, оператор\n"
      "                и причина. Если журнал недоступен для записи, в прибор\n"
      "                ничего не записывается (код 1).\n"
      "  --operator ИМЯ  имя оператора для журнала изменений\n"
      "  --reason ТЕКСТ  причина установки для журнала изменений\n"
      "  --database СЛУЖБА  история в базе на сервере PostgreSQL (служба из\n"
      "                pg_service.conf); по умолчанию — локальный файл истории\n"
      "  --no-audit    не записывать установку в журнал изменений (часы не\n"
      "                считываются перед записью)");
}

namespace {

// The clock set from the computer's, recorded in the audit trail unless
// `record` is null: then the clock is read back just before it is written.
int SetSystemClock(const QString& port, History::TAuditRecord* record) {
  // Ctrl+C lets the exchanges end: a clock written is never left standing.
  Interrupt::Install();
  TLine line;
  // Every end after the port was tried is recorded: done, or the line's or
  // the instrument's failure with its text.
  const auto finish = [&line, record](int code) -> int {
    if (record == nullptr) return code;
    const History::TAuditOutcome outcome = !line.Failed()      ? History::TAuditOutcome::Done
                                           : line.PortFailed() ? History::TAuditOutcome::LineFailed
                                                               : History::TAuditOutcome::Refused;
    if (!record->Finish(outcome, line.Message())) {
      PrintError(History::AuditNotRecordedText(record->ErrorText()));
      return kFailed;
    }
    return code;
  };
  if (!line.Open(port)) return finish(line.Report());
  if (!ClockDateInRange(QDate::currentDate())) {
    line.Failure(kSystemDateOutOfRange);
    return line.Report();  // nothing sent: nothing to record
  }
  TClockReading before;
  if (record != nullptr && !ReadClock(line, &before)) return finish(line.Report());
  // The computer's local date and time, taken once, just before the write.
  const QDateTime now = QDateTime::currentDateTime();
  if (record != nullptr)
    record->Entry().changes = {{QStringLiteral("clock"), History::AuditClockText(before.date, before.time),
                                History::AuditClockText(now.date(), now.time())}};
  const QByteArray block = ClockBlock(now.date(), now.time());
  if (!line.Write(Param::ClockBlock.WriteData(HexDigits(block))) ||
      !line.Write(Param::ClockControl.WriteData(QByteArray("0"))))
    return finish(line.Report());
  PrintOut(QStringLiteral("Часы прибора установлены: %1").arg(ClockText(now.date(), now.time())));
  return finish(kDone);
}

}  // namespace

int RunClock(const QStringList& words) {
  const QString command = QStringLiteral("clock");
  TArguments args;
  QString error;
  int exitCode = kDone;
  if (!args.Parse(words,
                  {{"port", true}, {"set-system", false}, {"operator", true}, {"reason", true}, {"database", true},
                   {"no-audit", false}},
                  &error))
    return UsageError(command, error);
  if (!RequirePort(args, command, &exitCode)) return exitCode;
  const bool setting = args.Has("set-system");
  for (const char* option : {"operator", "reason", "database", "no-audit"})
    if (!setting && args.Has(option))
      return UsageError(command, QStringLiteral("параметр --%1 — только вместе с --set-system").arg(QLatin1String(option)));
  if (args.Has("no-audit") && args.Has("database"))
    return UsageError(command, QStringLiteral("укажите что-то одно: --database или --no-audit"));

  // The trail is made ready before the port is opened: a setting it could
  // not record is not made.
  History::TAuditRecord record;
  const bool audited = setting && !args.Has("no-audit");
  if (audited) {
    History::TLocation location;
    if (!HistoryLocation(args.Value("database"), &location, &error) || !record.Open(location)) {
      PrintError(History::AuditUnwritableText(error.isEmpty() ? record.ErrorText() : error) +
                 QStringLiteral(". Часы прибора не установлены; чтобы установить их без записи в журнал, укажите --no-audit"));
      return kFailed;
    }
    record.Start(History::TAuditOperation::ClockSet, 0, args.Value("port"), args.Value("operator"),
                 args.Value("reason"));
  }

  if (setting) return SetSystemClock(args.Value("port"), audited ? &record : nullptr);

  Interrupt::Install();
  TLine line;
  if (!line.Open(args.Value("port"))) return line.Report();
  TClockReading clock;
  if (!ReadClock(line, &clock)) return line.Report();
  if (!Showable(clock)) {
    line.Failure(kClockFormatWarning);
    return line.Report();
  }
  PrintOut(ClockText(clock.date, clock.time));
  return kDone;
}
