// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 history: the history of archive records kept by the workstation
// and by "vks4250 archive" (workstation/history/): the downloads, the
// records of a period, object or instrument as CSV or as the archive
// workbook, the import of backup files and archive workbooks, the check of
// the whole history, and its making. All but the import and the making only
// read it: a history
// on a read-only share, or another user's, is read all the same.
#include <QCoreApplication>
#include <QDate>

#include "arguments.h"
#include "commands.h"
#include "history/archive_csv.h"
#include "history/history_import.h"
#include "history/history_store.h"
#include "instrument/parameters.h"
#include "output.h"

namespace {

// The history opened for reading: nothing in it is changed, nothing made.
bool OpenForReading(const QString& database, History::THistoryStore* store, QString* error) {
  // The location is resolved first because HistoryLocation also makes sure an application object
  // exists, which Qt's database plugins need before the store can open.
  History::TLocation location;
  if (!HistoryLocation(database, &location, error)) return false;
  // The store is asked for read access only, unlike OpenHistory, which uses the store's default
  // access. On failure the store's own error text becomes the caller's error.
  if (store->Open(location, History::TAccess::Read)) return true;
  *error = store->ErrorText();
  return false;
}

}  // namespace

// Turns a command-line time into a UTC bound. A bare day becomes midnight. As an upper bound it
// becomes the next midnight, or, for a full time, one second later, so the given day or second
// itself falls inside the selection. A date-time is taken as the wall-clock reading it shows.
bool ParseTime(const QString& text, bool upper, QDateTime* time) {
  const QDate day = QDate::fromString(text, Qt::ISODate);
  // Only a text of exactly ten characters counts as a bare day. Anything longer, such as a day
  // with a time part, goes to the date-time parse below instead.
  if (day.isValid() && text.size() == 10) {
    *time = QDateTime(upper ? day.addDays(1) : day, QTime(0, 0), Qt::UTC);
    return true;
  }
  QString full = text;
  // A space between day and time is accepted as well as the ISO 'T', so both "ГГГГ-ММ-ДД ЧЧ:ММ:СС"
  // and "ГГГГ-ММ-ДДTЧЧ:ММ:СС" parse.
  full.replace(QLatin1Char(' '), QLatin1Char('T'));
  *time = QDateTime::fromString(full, Qt::ISODate);
  if (!time->isValid()) return false;
  *time = QDateTime(time->date(), time->time(), Qt::UTC);
  if (upper) *time = time->addSecs(1);  // the bound's own second included
  return true;
}

namespace {

// Selects archive records by period, object and instrument. It either lets the store write the
// whole workbook, or streams them as CSV: the header first, then one line per row as the store
// walks the filter.
int Records(const QStringList& words) {
  const QString command = QStringLiteral("history records");
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"from", true}, {"to", true}, {"object", true}, {"instrument", true},
                   {"csv", true}, {"xlsx", true}},
                  &error))
    return UsageError(command, error);
  History::TFilter filter;
  int code = kDone;
  // On bad input ParseSelection has already printed the usage error and placed its exit code in
  // `code`. Options that were not given leave their filter fields as they are.
  if (!ParseSelection(args, command, &filter.from, &filter.to, &filter.instrument, &code)) return code;
  filter.object = args.Value("object");
  // The format conflict is checked after the selection, so a bad date is reported before a doubled
  // output option.
  if (args.Has("csv") && args.Has("xlsx")) return UsageError(command, QStringLiteral("укажите что-то одно: --csv или --xlsx"));

  History::THistoryStore store;
  // The comma expression prints the error and then returns kFailed. The same pattern is used
  // throughout.
  if (!OpenForReading(args.Value("database"), &store, &error)) return PrintError(error), kFailed;
  // For a workbook the store writes the file itself, so no CSV output is opened at all.
  if (args.Has("xlsx")) {
    if (!store.ExportWorkbook(filter, args.Value("xlsx"))) return PrintError(store.ErrorText()), kFailed;
    return kDone;
  }
  TOutput out;
  // When --csv is absent its value is empty here, the same empty path that Downloads passes
  // explicitly.
  if (!out.Open(args.Value("csv"), &error)) return PrintError(error), kFailed;
  // `written` turns false at the first failed write and stays false. Each later row is then
  // skipped, and returning it from the callback hands that result back to ForEach for every row.
  bool written = out.Write(CsvLine(ArchiveCsvHeader()));
  const bool read = store.ForEach(filter, [&](const History::THistoryRow& row) {
    written = written && out.Write(CsvLine(ArchiveCsvRow(row.position, row.record)));
    return written;
  });
  // A store failure is reported before an output failure, so when both happen the store's text is
  // the one shown.
  if (!read) return PrintError(store.ErrorText()), kFailed;
  if (!written) return PrintError(out.ErrorText()), kFailed;
  // Finish is checked on its own, so an error at the very end of the output still fails the
  // command after every row was written.
  if (!out.Finish(&error)) return PrintError(error), kFailed;
  return kDone;
}

// Lists every download recorded in the history as CSV on standard output: one header line, then
// one line per download row, with column names matching the help text.
int Downloads(const QStringList& words) {
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"database", true}}, &error)) return UsageError(QStringLiteral("history"), error);
  History::THistoryStore store;
  QList<History::TDownloadRow> rows;
  if (!OpenForReading(args.Value("database"), &store, &error)) return PrintError(error), kFailed;
  if (!store.Downloads(&rows)) return PrintError(store.ErrorText()), kFailed;
  TOutput out;
  // The empty path opens standard output. The result of this call, and of each Write below, is not
  // checked; only Finish decides the exit code.
  out.Open(QString(), &error);
  out.Write(CsvLine({QStringLiteral("download"), QStringLiteral("taken"), QStringLiteral("port"),
                     QStringLiteral("instrument"), QStringLiteral("source"), QStringLiteral("file"),
                     QStringLiteral("records"), QStringLiteral("new"), QStringLiteral("known"), QStringLiteral("blank"),
                     QStringLiteral("bad_crc")}));
  for (const History::TDownloadRow& d : rows) {
    // An instrument number of zero or less is written as an empty field. The time has no zone
    // suffix, and the "new" column takes counts.added.
    out.Write(CsvLine({QString::number(d.id), d.taken.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), d.port,
                       d.instrument > 0 ? QString::number(d.instrument) : QString(), History::SourceWord(d.source),
                       d.file, QString::number(d.records), QString::number(d.counts.added),
                       QString::number(d.counts.known), QString::number(d.counts.blank),
                       QString::number(d.counts.badCrc)}));
  }
  return out.Finish(&error) ? kDone : (PrintError(error), kFailed);
}

// Imports backup files and archive workbooks one by one into a history opened for writing,
// printing one summary line per file.
int Import(const QStringList& words) {
  const QString command = QStringLiteral("history import");
  // The files, then the options among them.
  QStringList files, options;
  // Files and options may be mixed in any order, so the words are split by hand. Only --database
  // takes a value, and it is pulled along with its option: "a.txt --database lab b.xlsx" gives the
  // files a.txt and b.xlsx and the options "--database lab".
  for (int i = 0; i < words.size(); ++i) {
    if (words[i].startsWith(QLatin1String("--"))) {
      options << words[i];
      // If --database is the last word, it goes to the options alone, and the parse below reports
      // it.
      if (words[i] == QLatin1String("--database") && i + 1 < words.size()) options << words[++i];
    } else {
      files << words[i];
    }
  }
  TArguments args;
  QString error;
  // Any other "--" word reaches the parser without a value, and the parser decides about it.
  if (!args.Parse(options, {{"database", true}}, &error)) return UsageError(command, error);
  if (files.isEmpty()) return UsageError(command, QStringLiteral("не указаны файлы"));
  History::THistoryStore store;
  // OpenHistory is used rather than OpenForReading, because importing adds rows.
  if (!OpenHistory(args.Value("database"), &store, &error)) return PrintError(error), kFailed;
  int code = kDone;
  // A failed file prints its error and marks the run as failed, but the loop goes on, so one bad
  // file does not stop the rest.
  for (const QString& file : files) {
    History::TStoreCounts counts;
    if (!History::ImportFile(store, file, &counts, &error)) {
      PrintError(error);
      code = kFailed;
      continue;
    }
    // A file already taken into the history is reported, and it does not count as a failure.
    if (counts.alreadyImported) {
      PrintOut(QStringLiteral("%1: уже в истории, ничего не добавлено").arg(file));
      continue;
    }
    PrintOut(QStringLiteral("%1: новых записей %2, уже были %3, пустых %4, с неверной CRC %5")
                 .arg(file)
                 .arg(counts.added)
                 .arg(counts.known)
                 .arg(counts.blank)
                 .arg(counts.badCrc));
  }
  // kFailed if any single file failed, even when others were imported.
  return code;
}

// Checks the whole history. A check that cannot run at all is reported with the store's error; a
// check that finds problems lists each on its own indented line and also ends with kFailed.
int Check(const QStringList& words) {
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"database", true}}, &error)) return UsageError(QStringLiteral("history check"), error);
  History::THistoryStore store;
  if (!OpenForReading(args.Value("database"), &store, &error)) return PrintError(error), kFailed;
  QStringList problems;
  // False here means the check itself could not be carried out, not that problems were found.
  if (!store.Check(&problems)) return PrintError(store.ErrorText()), kFailed;
  const QString name = store.Location().name;
  if (problems.isEmpty()) {
    PrintOut(QStringLiteral("История %1 цела").arg(name));
    return kDone;
  }
  PrintOut(QStringLiteral("История %1 повреждена:").arg(name));
  for (const QString& problem : problems) PrintOut(QStringLiteral("  ") + problem);
  return kFailed;
}

// The history made, or brought up to the schema of this program: what a
// laboratory's owner runs once after installing or upgrading, before the
// desks (which may not change the schema) open it.
int Create(const QStringList& words) {
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"database", true}}, &error)) return UsageError(QStringLiteral("history create"), error);
  History::THistoryStore store;
  // Opening with the default access is the only step that touches the history. After it succeeds,
  // the command only checks the access and reports.
  if (!OpenHistory(args.Value("database"), &store, &error)) return PrintError(error), kFailed;
  const QString name = store.Location().name;
  // A history that opened but is read-only, such as one on a read-only share, counts as a failure
  // here: it cannot have been made or upgraded.
  if (store.IsReadOnly())
    return PrintError(QStringLiteral("История %1 открыта только для чтения: создать или обновить её нельзя").arg(name)),
           kFailed;
  PrintOut(QStringLiteral("История %1 готова (версия схемы %2)").arg(name).arg(History::kSchemaVersion));
  return kDone;
}

}  // namespace

// Shared by records, alarms and excursions. It fills from, to and instrument only for the options
// given, leaving the others untouched. On bad input it prints the usage error, stores its code and
// returns false.
bool ParseSelection(const TArguments& args, const QString& command, QDateTime* from, QDateTime* to, int* instrument,
                    int* code) {
  // Each check can then fail in a single line, with both the code and the false result.
  const auto bad = [&](const QString& text) {
    *code = UsageError(command, text);
    return false;
  };
  const QString period = QStringLiteral("неверная дата в --%1: «%2» (нужно ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ:СС)");
  // --from is parsed as a lower bound and --to as an upper bound, so --to includes its own day or
  // second.
  if (args.Has("from") && !ParseTime(args.Value("from"), false, from))
    return bad(period.arg(QStringLiteral("from"), args.Value("from")));
  if (args.Has("to") && !ParseTime(args.Value("to"), true, to)) return bad(period.arg(QStringLiteral("to"), args.Value("to")));
  // The accepted range comes from the instrument's device-number constants in Param.
  if (args.Has("instrument") &&
      !ParseBounded(args.Value("instrument"), Param::kDeviceNumberLeast, Param::kDeviceNumberMost, instrument))
    return bad(QStringLiteral("неверный номер прибора в --instrument: «%1» (нужно число 1..65535)").arg(args.Value("instrument")));
  return true;
}

// Resolves the --database value into a history location. When no QCoreApplication exists yet, for
// example in a command that never made one, it creates one first.
bool HistoryLocation(const QString& database, History::TLocation* location, QString* error) {
  // Qt's database drivers are plugins, loaded for an application object.
  if (QCoreApplication::instance() == nullptr) {
    // These are static because QCoreApplication keeps references to argc and argv, which must
    // outlive it. The application object is made once, on the first call, and never deleted.
    static int argc = 1;
    static char name[] = "vks4250";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    Q_UNUSED(application);
  }
  // An empty database value is handed on as it is, and LocationOf decides what it stands for.
  return History::LocationOf(database, location, error);
}

// The same as OpenForReading, except that Open gets no access argument. It is used by import and
// create, which must be able to write.
bool OpenHistory(const QString& database, History::THistoryStore* store, QString* error) {
  History::TLocation location;
  if (!HistoryLocation(database, &location, error)) return false;
  if (store->Open(location)) return true;
  *error = store->ErrorText();
  return false;
}

// The options listed here must stay in step with the option tables parsed in Records, Downloads,
// Import, Check and Create.
QString HistoryHelp() {
  return QStringLiteral(
      "Использование:\n"
      "  vks4250 history [downloads] [--database СЛУЖБА]\n"
      "  vks4250 history records [--from ДАТА] [--to ДАТА] [--object ИМЯ]\n"
      "                  [--instrument N] [--csv ФАЙЛ | --xlsx ФАЙЛ] [--database СЛУЖБА]\n"
      "  vks4250 history import ФАЙЛ... [--database СЛУЖБА]\n"
      "  vks4250 history check [--database СЛУЖБА]\n"
      "  vks4250 history create [--database СЛУЖБА]\n"
      "\n"
      "История архива: все записи, считанные из приборов АРМ и командой\n"
      "vks4250 archive. По умолчанию — файл\n"
      "$XDG_DATA_HOME/VKS4250ARM/history.sqlite (иначе\n"
      "~/.local/share/VKS4250ARM/history.sqlite); --database СЛУЖБА — база на\n"
      "сервере PostgreSQL, служба из pg_service.conf (пароль — в ~/.pgpass).\n"
      "\n"
      "  downloads       список загрузок в CSV: download, taken, port, instrument,\n"
      "                  source, file, records, new, known, blank, bad_crc\n"
      "  records         записи в CSV (столбцы vks4250 archive --csv) по времени\n"
      "                  записи или таблица .xlsx (--xlsx ФАЙЛ)\n"
      "    --from ДАТА   с ДАТЫ (ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ:СС, часы прибора)\n"
      "    --to ДАТА     по ДАТУ включительно\n"
      "    --object ИМЯ  только записи объекта ИМЯ\n"
      "    --instrument N  только записи прибора с номером N\n"
      "  import          файлы резервных копий (archive-backup-*.txt) и таблицы\n"
      "                  архива .xlsx этой программы; файл, уже взятый в\n"
      "                  историю, ничего не добавляет\n"
      "  check           проверка всей истории: каждой страницы файла и сводки\n"
      "                  по часам; «История … цела» (код 0) или что не так (код 1)\n"
      "  create          создать историю или привести её к схеме этой версии\n"
      "                  программы (владелец базы лаборатории — после установки\n"
      "                  и каждого обновления); записи не меняются\n"
      "\n"
      "Всё, кроме import и create, историю только читает: историю в папке только для\n"
      "чтения или чужой файл можно смотреть и выгружать.");
}

// Dispatches on the first word. Each action gets the remaining words. With no action, or when the
// first word is an option, the downloads list is shown using all the words.
int RunHistory(const QStringList& words) {
  const QString sub = words.value(0);
  if (sub == QLatin1String("records")) return Records(words.mid(1));
  if (sub == QLatin1String("import")) return Import(words.mid(1));
  if (sub == QLatin1String("downloads")) return Downloads(words.mid(1));
  if (sub == QLatin1String("check")) return Check(words.mid(1));
  if (sub == QLatin1String("create")) return Create(words.mid(1));
  // For example, "history --database lab" runs Downloads with "--database lab".
  if (sub.isEmpty() || sub.startsWith(QLatin1String("--"))) return Downloads(words);
  // Any other first word is a usage error that names the unknown action.
  return UsageError(QStringLiteral("history"), QStringLiteral("неизвестное действие «%1»").arg(sub));
}
