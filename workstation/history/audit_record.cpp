// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit_record.h"

#include "work_deadline.h"

#include <QHash>
#include <QRegularExpression>
#include <iterator>

namespace History {

QString AuditClockText(const QDate& date, const QTime& time) {
  // If either the date or the time is unreadable, the whole clock is "?", never half a text.
  if (!date.isValid() || !time.isValid()) return QStringLiteral("?");
  return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

struct TChangeName {
  const char* name;
  const char* text;
};
// Values of the instrument as a whole and of the history.
const TChangeName kNames[] = {
    {"clock", "часы прибора"},
    {"device_number", "номер прибора"},
    {"archiving_period", "период архивации, с"},
    {"contrast", "контраст"},
    {"auto_off", "автовыключение"},
    {"indication_mode", "режим индикации"},
    {"voltage_factor", "калибровочный коэффициент напряжения"},
    {"backup_file", "копия архива"},
    {"backup_sha256", "SHA-256 копии архива"},
    {"schema", "версия схемы истории"},
    {"file", "файл"},
    {"file_sha256", "SHA-256 файла"},
    {"source", "источник"},
    {"records_read", "записей считано"},
    {"records_new", "новых записей"},
    {"records_known", "записей уже было"},
    {"records_blank", "пустых записей"},
    {"records_bad_crc", "записей с ошибкой CRC"},
    {"limit_set", "набор границ"},
    {"unit", "единица"},
    {"low", "нижняя граница"},
    {"high", "верхняя граница"},
    {"hysteresis", "гистерезис"},
    {"delay_s", "задержка, с"},
    {"budget_s", "допустимое время вне границ, с"},
    {"budget_window_s", "окно допустимого времени, с"},
    {"no_data_s", "время без данных, с"},
};
// Values of one channel, "chN." before them.
const TChangeName kChannelNames[] = {
    {"sensor", "датчик"},
    {"sensor_number", "номер датчика"},
    {"precision", "точность"},
    {"averaging", "усреднения"},
    {"sensor_class", "класс датчика"},
    {"user_sensor", "блок пользовательского датчика"},
    {"resistance_factor", "калибровочный коэффициент сопротивления"},
    {"offset", "смещение подстроечной прямой"},
    {"slope", "наклон подстроечной прямой"},
    {"t1_reading", "T1, измеренное значение"},
    {"t1_true", "T1, образцовое значение"},
    {"t2_reading", "T2, измеренное значение"},
    {"t2_true", "T2, образцовое значение"},
};

// A linear search over a small table; null tells the caller the name is not in it.
const char* Find(const TChangeName* first, const TChangeName* last, const QString& name) {
  for (const TChangeName* n = first; n != last; ++n)
    if (name == QLatin1String(n->name)) return n->text;
  return nullptr;
}

// A reason goes on inside a sentence: without its own full stop.
QString Inner(QString reason) {
  // Trimming comes first, so a full stop followed by spaces is still dropped. Only one final stop
  // goes: "Нет связи. " becomes "Нет связи".
  reason = reason.trimmed();
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  return reason;
}

}  // namespace

// The forms are tried in order: fixed names, object_N, alarm_N with one of five parts, an object:
// or channel: assignment, then chN. with a known field. Anything left is returned unchanged.
// Example: "ch2.slope" gives "канал 2: наклон подстроечной прямой", while "ch2.colour" stays as it
// is.
QString AuditChangeNameText(const QString& name) {
  if (const char* text = Find(std::begin(kNames), std::end(kNames), name)) return QString::fromUtf8(text);
  // Function-level statics build each pattern once, on first use.
  static const QRegularExpression object(QStringLiteral("^object_([0-9]+)$"));
  if (const QRegularExpressionMatch m = object.match(name); m.hasMatch())
    return QStringLiteral("объект %1").arg(m.captured(1));
  // The alternation limits the part to the five keys of `parts`, so the lookup below always finds
  // a text.
  static const QRegularExpression alarm(QStringLiteral("^alarm_([0-9]+)\\.(source|kind|state|event|shelved_until)$"));
  if (const QRegularExpressionMatch m = alarm.match(name); m.hasMatch()) {
    static const QHash<QString, QString> parts{{QStringLiteral("source"), QStringLiteral("источник")},
                                               {QStringLiteral("kind"), QStringLiteral("вид")},
                                               {QStringLiteral("state"), QStringLiteral("состояние")},
                                               {QStringLiteral("event"), QStringLiteral("событие")},
                                               {QStringLiteral("shelved_until"), QStringLiteral("отложена до")}};
    return QStringLiteral("тревога %1: %2").arg(m.captured(1), parts.value(m.captured(2)));
  }
  // The whole name, with its object: or channel: prefix, goes into the sentence.
  static const QRegularExpression assignment(QStringLiteral("^(object|channel):(.+)$"));
  if (const QRegularExpressionMatch m = assignment.match(name); m.hasMatch())
    return QStringLiteral("набор границ для %1").arg(m.captured(0));
  // The channel is one digit only, so "ch12.sensor" does not match and is shown as it is.
  static const QRegularExpression channel(QStringLiteral("^ch([0-9])\\.(.+)$"));
  if (const QRegularExpressionMatch m = channel.match(name); m.hasMatch())
    if (const char* text = Find(std::begin(kChannelNames), std::end(kChannelNames), m.captured(2)))
      return QStringLiteral("канал %1: %2").arg(m.captured(1), QString::fromUtf8(text));
  return name;
}

QString AuditUnwritableText(const QString& reason) {
  return QStringLiteral("Журнал изменений недоступен для записи: %1").arg(Inner(reason));
}

QString AuditNotRecordedText(const QString& reason) {
  return QStringLiteral("Операция не записана в журнал изменений: %1").arg(Inner(reason));
}

bool TAuditRecord::Open(const TLocation& location) {
  // Checked before the write, so that nothing reaches the instrument
  // without its entry.
  error_.clear();
  // Opening alone is not enough. CanAppend also refuses a read-only store or one whose schema has
  // no trail table, so the caller learns this before any write.
  return trail_.Open(location, TAccess::Write) && trail_.CanAppend();
}

void TAuditRecord::Start(TAuditOperation operation, int instrument, const QString& port, const QString& operatorName,
                         const QString& reason) {
  // Resetting drops the previous entry's changes, seq and hashes. Time, zone, host and user stay
  // empty here and are filled in when the entry is appended.
  entry_ = TAuditEntry();
  entry_.operation = AuditOperationKey(operation);
  entry_.instrument = instrument;
  entry_.port = port;
  entry_.operatorName = operatorName.trimmed();
  entry_.reason = reason.trimmed();
}

bool TAuditRecord::Finish(TAuditOutcome outcome, const QString& text) {
  entry_.outcome = AuditOutcomeKey(outcome);
  // A box's line breaks become ": ", as the tool's messages have them.
  entry_.outcomeText = outcome == TAuditOutcome::Done ? QString() : QString(text).replace(QLatin1Char('\r'), QLatin1String(": "));
  // Cleared so that ErrorText gives the trail's own reason unless the deadline note below sets
  // one.
  error_.clear();
  TWorkDeadline deadline(trail_.Canceller(), deadlineMs_);
  // On success Append copies back the seq, hashes and filled-in source fields, so Entry() then
  // shows what was stored.
  if (trail_.Append(&entry_)) return true;
  // Only a fired deadline gets its own text; the default 5000 ms reads as "5 с".
  if (deadline.Fired()) error_ = QStringLiteral("история не приняла запись за %1 с").arg(deadlineMs_ / 1000.0);
  return false;
}

}  // namespace History
