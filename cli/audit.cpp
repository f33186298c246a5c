// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 audit: the audit trail of the history (workstation/history/
// audit_trail.h) as CSV, and the check of its chain of hashes. Both only
// read the history.
#include <QRegularExpression>

#include "arguments.h"
#include "commands.h"
#include "history/audit_export.h"
#include "instrument/parameters.h"
#include "output.h"

namespace {

// Resolves where the history named by `database` lives, then opens its trail for reading only; if
// either step fails, its reason is left in `error`.
bool OpenTrail(const QString& database, History::TAuditTrail* trail, QString* error) {
  History::TLocation location;
  if (!HistoryLocation(database, &location, error)) return false;
  if (trail->Open(location, History::TAccess::Read)) return true;
  *error = trail->ErrorText();
  return false;
}

// Lists the trail as CSV: the options become a filter, then the trail is opened, then the output,
// and the header is written before any entry.
int List(const QStringList& words) {
  const QString command = QStringLiteral("audit");
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"from", true}, {"to", true}, {"instrument", true}, {"operation", true},
                   {"csv", true}},
                  &error))
    return UsageError(command, error);
  History::TAuditFilter filter;
  int code = kDone;
  // On a bad --from, --to or --instrument, the usage error has already been printed and its exit
  // code is in `code`.
  if (!ParseSelection(args, command, &filter.from, &filter.to, &filter.instrument, &code)) return code;
  if (args.Has("operation")) {
    History::TAuditOperation operation;
    // Parsing the key only checks that the operation is known; the filter keeps the key text as it
    // was typed.
    if (!History::AuditOperationFromKey(args.Value("operation"), &operation))
      return UsageError(command, QStringLiteral("неизвестная операция в --operation: «%1»").arg(args.Value("operation")));
    filter.operation = args.Value("operation");
  }

  History::TAuditTrail trail;
  // The comma operator prints the reason and then returns kFailed.
  if (!OpenTrail(args.Value("database"), &trail, &error)) return PrintError(error), kFailed;
  TOutput out;
  if (!out.Open(args.Value("csv"), &error)) return PrintError(error), kFailed;
  bool written = out.Write(CsvLine(History::AuditCsvHeader()));
  // Once a write fails, `written` stays false, the && skips every later write, and the callback
  // returns false for each entry after that.
  const bool read = trail.ForEach(filter, [&](const History::TAuditEntry& e) {
    written = written && out.Write(CsvLine(History::AuditCsvRow(e)));
    return written;
  });
  // When both happen, a failure to read the trail is reported ahead of a failure to write.
  if (!read) return PrintError(trail.ErrorText()), kFailed;
  if (!written) return PrintError(out.ErrorText()), kFailed;
  // Finish is reached only when every row was written.
  if (!out.Finish(&error)) return PrintError(error), kFailed;
  return kDone;
}

int Verify(const QStringList& words) {
  const QString command = QStringLiteral("audit verify");
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"database", true}, {"head", true}}, &error)) return UsageError(command, error);
  // Surrounding blanks and capitals are accepted in --head; without the option, Value returns an
  // empty string, and that empty head is what Verify gets.
  const QString head = args.Value("head").trimmed().toLower();
  // Built once for all calls; after toLower, exactly 64 hex digits pass, and the error quotes the
  // value as the user gave it.
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
  if (args.Has("head") && !hex.match(head).hasMatch())
    return UsageError(command, QStringLiteral("неверный хеш в --head: «%1» (нужно 64 шестнадцатеричные цифры)")
                                   .arg(args.Value("head")));
  History::TAuditTrail trail;
  if (!OpenTrail(args.Value("database"), &trail, &error)) return PrintError(error), kFailed;
  History::TAuditVerdict verdict;
  // False here means the trail could not be checked at all; a broken chain is a completed check
  // whose verdict is not whole, which is printed and then ends with kFailed below.
  if (!trail.Verify(head, &verdict)) return PrintError(trail.ErrorText()), kFailed;
  PrintOut(History::AuditVerdictText(verdict, head));
  return History::AuditVerdictWhole(verdict) ? kDone : kFailed;
}

}  // namespace

QString AuditHelp() {
  return QStringLiteral(
      "Использование:\n"
      "  vks4250 audit [--from ДАТА] [--to ДАТА] [--instrument N] [--operation КЛЮЧ]\n"
      "                [--csv ФАЙЛ] [--database СЛУЖБА]\n"
      "  vks4250 audit verify [--head ХЕШ] [--database СЛУЖБА]\n"
      "\n"
      "Журнал изменений в истории: каждая операция с прибором (установка часов,\n"
      "запись настроек, удаление архива, ...) и события самой истории, записи\n"
      "связаны в цепочку хешами SHA-256. История — как у vks4250 history: по\n"
      "умолчанию локальный файл, --database СЛУЖБА — база на сервере PostgreSQL.\n"
      "Журнал только читается.\n"
      "\n"
      "  (без действия)  записи журнала в CSV (в стандартный вывод или в --csv ФАЙЛ):\n"
      "                  seq, time, zone, utc_offset, host, user, operator,\n"
      "                  instrument, port, operation, operation_name, changes,\n"
      "                  outcome, outcome_text, reason, prev_hash, hash\n"
      "    --from ДАТА   с ДАТЫ (ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ:СС, UTC)\n"
      "    --to ДАТА     по ДАТУ включительно\n"
      "    --instrument N  только операции с прибором номер N\n"
      "    --operation КЛЮЧ  только операции с ключом: clock.set, settings.write,\n"
      "                  objects.write, channel.write, archive.clear,\n"
      "                  adjustment.write, calibration.write, history.created,\n"
      "                  history.upgraded, history.import, history.download,\n"
      "                  limits.set, limits.assign, alarm.event\n"
      "  verify          проверка всей цепочки: «Журнал изменений цел: записей N,\n"
      "                  последний хеш …» (код 0) или первая запись, которая не\n"
      "                  совпадает со своим хешем или с предыдущей, либо пропуск\n"
      "                  номеров (код 1)\n"
      "    --head ХЕШ    последний хеш, напечатанный раньше: он должен быть в\n"
      "                  цепочке, иначе конец журнала отрезан (код 1)");
}

int RunAudit(const QStringList& words) {
  // value(0) is empty when no words follow "audit", so the bare command lists the whole trail; a
  // first word starting with "--" is an option of the list and is passed on with all the words.
  const QString sub = words.value(0);
  if (sub == QLatin1String("verify")) return Verify(words.mid(1));
  if (sub.isEmpty() || sub.startsWith(QLatin1String("--"))) return List(words);
  return UsageError(QStringLiteral("audit"), QStringLiteral("неизвестное действие «%1»").arg(sub));
}
