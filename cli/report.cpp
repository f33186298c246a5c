// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 report: the period report of an archive object, an instrument's
// records or a measurement run as a PDF/A file (workstation/report/). Only
// reads the history; drawn on the offscreen platform, so no display is
// needed.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>

#include "arguments.h"
#include "commands.h"
#include "instrument/parameters.h"
#include "output.h"
#include "report/report_gather.h"
#include "report/report_pdf.h"

namespace {

// The handler that was active before QuietHandler was installed; every message QuietHandler does
// not drop is passed on to it.
QtMessageHandler previousHandler = nullptr;

// Qt's GUI asks for a runtime folder that drawing a file never uses; a
// service or a cron job has none, and the warning would only alarm.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Only this single runtime-folder warning is dropped; every other message, warning or not, is
  // forwarded.
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  previousHandler(type, context, text);
}

// Fonts and the PDF writer need a GUI application; this command makes one
// on the offscreen platform whatever QT_QPA_PLATFORM says (no display is
// asked for). Made before the history's, which then is not needed.
void NeedGuiApplication() {
  // When an application already exists, nothing is made and QuietHandler is not installed.
  if (QCoreApplication::instance() != nullptr) return;
  // Qt requires argc and argv to stay valid as long as the application lives, hence the statics.
  // The "-platform offscreen" arguments take precedence over QT_QPA_PLATFORM.
  static int argc = 3;
  static char name[] = "vks4250", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  previousHandler = qInstallMessageHandler(QuietHandler);
  // The application is never deleted and lives until the process ends.
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  Q_UNUSED(application);
}

// --month: "ГГГГ-ММ" or "previous" (the calendar month before this one);
// false when it is neither.
bool ParseMonth(const QString& text, QDateTime* from, QDateTime* to) {
  QDate first;
  if (text == QLatin1String("previous")) {
    const QDate today = QDate::currentDate();
    // The first day of this month, minus one month. For example, a run on 2026-01-15 gives
    // 2025-12-01.
    first = QDate(today.year(), today.month(), 1).addMonths(-1);
  } else if (QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}$")).match(text).hasMatch()) {
    // The pattern checks only the shape; fromString rejects an impossible month such as "2026-13",
    // leaving first invalid.
    first = QDate::fromString(text + QStringLiteral("-01"), Qt::ISODate);
  }
  // The period is half-open and in UTC: "2026-11" gives from 2026-11-01 00:00 up to, but not
  // including, 2026-12-01 00:00.
  if (!first.isValid()) return false;
  *from = QDateTime(first, QTime(0, 0), Qt::UTC);
  *to = QDateTime(first.addMonths(1), QTime(0, 0), Qt::UTC);
  return true;
}

// The file's name in a folder given to --pdf: the subject and the period,
// "ХОЛОД-1_2026-11.pdf", "прибор-317_2026-11-01_2026-11-30.pdf"; what a file
// name cannot hold becomes "_".
QString ReportFileName(const Report::TReportRequest& request, const QString& month) {
  QString subject = request.subject == Report::TSubject::Object       ? request.object
                    : request.subject == Report::TSubject::Instrument ? QStringLiteral("прибор-%1").arg(request.instrument)
                                                                      : QStringLiteral("измерение-%1").arg(request.run);
  // Any character other than a letter, digit, "-" or "." becomes "_". For example, "Склад 2/А"
  // becomes "Склад_2_А".
  for (QChar& c : subject)
    if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.')) c = QLatin1Char('_');
  QString period = month;
  // Subtracting 1 ms names the last day covered when the end is midnight: an end of 2026-12-01
  // 00:00 is named 2026-11-30. A run given without a period has an invalid from, so no period
  // appears in its name.
  if (period.isEmpty() && request.from.isValid())
    period = request.from.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('_') +
             request.to.addMSecs(-1).toString(QStringLiteral("yyyy-MM-dd"));
  // The underscore separator is added only when there is a period, so a whole run gives
  // "измерение-5.pdf".
  return subject + (period.isEmpty() ? QString() : QLatin1Char('_') + period) + QStringLiteral(".pdf");
}

}  // namespace

QString ReportHelp() {
  return QStringLiteral(
      "Использование:\n"
      "  vks4250 report --from ДАТА --to ДАТА (--object ОБЪЕКТ | --instrument N)\n"
      "                 --pdf ФАЙЛ [--dhr K] [--laboratory ИМЯ] [--operator ИМЯ]\n"
      "                 [--database СЛУЖБА]\n"
      "  vks4250 report --run ID [--from ДАТА --to ДАТА] --pdf ФАЙЛ ...\n"
      "  vks4250 report --month (ГГГГ-ММ | previous) ... --pdf ПАПКА\n"
      "\n"
      "Отчёт за период в PDF/A (A4, шрифты встроены, текст ищется): для\n"
      "каждого канала — число значений, минимум и максимум с их временем,\n"
      "среднее, стандартное отклонение, средняя кинетическая температура (только\n"
      "для °C), время в границах и без данных, график с границами и выходами;\n"
      "выходы за границы и разрывы, тревоги с квитированием и комментариями,\n"
      "загрузки и измерения, из которых взяты значения, записи с неверной CRC\n"
      "(исключены из расчёта), последний хеш журнала изменений; строки\n"
      "«Составил» и «Проверил». Правила — docs/reports.md.\n"
      "\n"
      "  --object ОБЪЕКТ  записи архива объекта (набор границ объекта, иначе\n"
      "                   канала прибора, с которого они считаны)\n"
      "  --instrument N   записи архива прибора N (наборы его каналов)\n"
      "  --run ID         запись измерения ID (без --from и --to — целиком)\n"
      "  --from, --to     период: ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ:СС, --to\n"
      "                   включительно; записи архива — по часам прибора,\n"
      "                   измерения — UTC\n"
      "  --month ГГГГ-ММ  вместо --from и --to: календарный месяц; previous —\n"
      "                   прошлый месяц (для отчётов по таймеру)\n"
      "  --dhr K          ΔH/R для средней кинетической температуры, К\n"
      "                   (по умолчанию 10000, ΔH = 83.144 кДж/моль)\n"
      "  --laboratory ИМЯ название лаборатории в заголовке\n"
      "  --operator ИМЯ   кто составил отчёт\n"
      "  --pdf ФАЙЛ       куда записать отчёт; при ошибке файл не создаётся;\n"
      "                   папка — файл в ней с именем из предмета и периода\n"
      "                   (ХОЛОД-1_2026-11.pdf)\n"
      "\n"
      "Период без значений даёт отчёт, в котором это сказано. История только\n"
      "читается.");
}

int RunReport(const QStringList& words) {
  const QString command = QStringLiteral("report");
  TArguments args;
  QString error;
  if (!args.Parse(words,
                  {{"database", true}, {"from", true}, {"to", true}, {"object", true}, {"instrument", true},
                   {"run", true}, {"dhr", true}, {"laboratory", true}, {"operator", true}, {"pdf", true},
                   {"month", true}},
                  &error))
    return UsageError(command, error);
  Report::TReportRequest request;
  int code = kDone;
  // On failure, ParseSelection stores the exit code in code, which is returned as it is.
  if (!ParseSelection(args, command, &request.from, &request.to, &request.instrument, &code)) return code;
  // Exactly one subject is allowed. For example, --object together with --run counts 2 and is
  // refused, as is none at all.
  const int subjects = int(args.Has("object")) + int(args.Has("instrument")) + int(args.Has("run"));
  if (subjects != 1)
    return UsageError(command, QStringLiteral("нужно одно из: --object ОБЪЕКТ, --instrument N, --run ID"));
  if (args.Has("object")) {
    request.subject = Report::TSubject::Object;
    request.object = args.Value("object").trimmed();
  } else if (args.Has("run")) {
    int run = 0;
    if (!ParseBounded(args.Value("run"), 1, 999999999, &run))
      return UsageError(command, QStringLiteral("неверный номер измерения в --run: «%1»").arg(args.Value("run")));
    request.subject = Report::TSubject::Run;
    request.run = run;
  } else {
    // request.instrument keeps the value ParseSelection stored into it above.
    request.subject = Report::TSubject::Instrument;
  }
  QString month;
  if (args.Has("month")) {
    // --month cannot be combined with --from or --to. ParseMonth then overwrites whatever from and
    // to ParseSelection left.
    if (args.Has("from") || args.Has("to"))
      return UsageError(command, QStringLiteral("--month задаёт период сам: без --from и --to"));
    if (!ParseMonth(args.Value("month"), &request.from, &request.to))
      return UsageError(command, QStringLiteral("неверный месяц в --month: «%1» (нужно ГГГГ-ММ или previous)")
                                     .arg(args.Value("month")));
    // The month text is used only in the file name when --pdf names a folder.
    month = request.from.toString(QStringLiteral("yyyy-MM"));
  } else if (request.subject != Report::TSubject::Run || args.Has("from") || args.Has("to")) {
    if (!args.Has("from") || !args.Has("to"))
      return UsageError(command, QStringLiteral("нужен период: --from ДАТА и --to ДАТА (или --month)"));
  }
  if (args.Has("dhr")) {
    bool ok = false;
    request.activationOverR = args.Value("dhr").toDouble(&ok);
    if (!ok || !std::isfinite(request.activationOverR) || request.activationOverR <= 0)
      return UsageError(command, QStringLiteral("--dhr: «%1» — нужно положительное число кельвинов").arg(args.Value("dhr")));
  }
  // Every usage check is done before the GUI application is made or the history is opened.
  if (!args.Has("pdf")) return UsageError(command, QStringLiteral("не указан файл отчёта: --pdf ФАЙЛ"));
  request.laboratory = args.Value("laboratory");
  request.operatorName = args.Value("operator");
  request.program = QStringLiteral("vks4250");

  NeedGuiApplication();
  History::TLocation location;
  // The comma operator prints the error and then returns kFailed.
  if (!HistoryLocation(args.Value("database"), &location, &error)) return PrintError(error), kFailed;
  Report::TReportData data;
  if (!Report::GatherReport(location, request, &data, &error)) return PrintError(error), kFailed;
  QString pdf = args.Value("pdf");
  // An existing folder gets a generated file inside it; any other path is used as the file name
  // itself.
  if (QFileInfo(pdf).isDir()) pdf = QDir(pdf).filePath(ReportFileName(request, month));
  if (!Report::WriteReportPdf(data, pdf, &error)) return PrintError(error), kFailed;
  // data.empty adds a note that the period had no values; the report is still written.
  PrintOut(QStringLiteral("Отчёт записан: %1%2").arg(pdf, data.empty ? QStringLiteral(" (за период нет значений)") : QString()));
  return kDone;
}
