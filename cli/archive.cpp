// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 archive: the instrument's archive from record N to 1024, read as
// the workstation reads it (the block length 32 into service byte 264, then
// each record's 32-byte block), as CSV (archive_csv.h) or as the
// workstation's workbook (instrument/archive_workbook.h). A stop by Ctrl+C
// takes effect before the next record; a failure ends the reading with its
// message. Either way the records read so far are written out completely,
// and stored in the history (unless --no-history): a failure of the
// history is said on standard error and, when nothing else failed, ends the
// command with an exit code of its own (kNotStored); the output is the same.
#include <QDate>
#include <QList>
#include <memory>
#include <utility>

#include "history/archive_csv.h"
#include "history/history_store.h"
#include "arguments.h"
#include "commands.h"
#include "instrument/answer_data.h"
#include "instrument/archive_workbook.h"
#include "instrument/parameters.h"
#include "interrupt.h"
#include "line.h"
#include "output.h"
#include "platform/xlsx_workbook.h"
#include "progress.h"

namespace {

// Where the records read go.
class TArchiveSink {
 public:
  virtual ~TArchiveSink() = default;
  // Ready to take records; false with the message in `error`.
  virtual bool Open(QString* error) = 0;
  virtual bool Add(int n, const Archive::TRecord& record) = 0;
  // Puts what was added in place; false with the message in `error`, and
  // then no file is left.
  virtual bool Finish(QString* error) = 0;
};

// CSV lines as the records come, to standard output or a file.
class TCsvSink : public TArchiveSink {
 public:
  explicit TCsvSink(QString path) : path_(std::move(path)) {}
  bool Open(QString* error) override {
    if (!out_.Open(path_, error)) return false;
    if (out_.Write(CsvLine(ArchiveCsvHeader()))) return true;
    *error = out_.ErrorText();
    return false;
  }
  bool Add(int n, const Archive::TRecord& record) override { return out_.Write(CsvLine(ArchiveCsvRow(n, record))); }
  bool Finish(QString* error) override { return out_.Finish(error); }

 private:
  QString path_;
  TOutput out_;
};

// The workstation's workbook of the records, written when the reading ends;
// an existing file of the name is replaced only then.
class TXlsxSink : public TArchiveSink {
 public:
  explicit TXlsxSink(const QString& path) : path_(path), book_(path, TXlsxPlacement::Replace) {}
  bool Open(QString* error) override {
    if (book_.Probe()) return true;
    *error = QStringLiteral("Не удалось создать файл %1: %2").arg(path_, book_.ErrorText());
    return false;
  }
  bool Add(int n, const Archive::TRecord& record) override {
    rows_ << Archive::Cells(n, record);
    return true;
  }
  bool Finish(QString* error) override {
    Archive::LayWorkbook(book_, Archive::Headers(), rows_, QDate::currentDate());
    if (book_.Write()) return true;
    *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path_, book_.ErrorText());
    return false;
  }

 private:
  QString path_;
  TXlsxWorkbook book_;
  QList<QStringList> rows_;
};

// Stores what was read as one download; false after a failure, said in one
// line on standard error.
bool StoreInHistory(const QString& database, const History::TDownload& download, const QList<QByteArray>& records,
                    const QList<int>& positions) {
  if (records.isEmpty()) return true;
  History::THistoryStore store;
  QString error;
  History::TStoreCounts counts;
  if (OpenHistory(database, &store, &error) && store.StoreDownload(download, records, &counts, positions)) return true;
  if (error.isEmpty()) error = store.ErrorText();
  PrintError(QStringLiteral("Записи не сохранены в истории: %1").arg(error));
  return false;
}

}  // namespace

QString ArchiveHelp() {
  return QStringLiteral(
      "Использование: vks4250 archive --port COMn [--from N] [--csv ФАЙЛ | --xlsx ФАЙЛ]\n"
      "                               [--no-history | --database СЛУЖБА]\n"
      "\n"
      "Читает архив прибора с записи N по 1024 и выводит его в формате CSV\n"
      "(UTF-8, разделитель «,», десятичная точка, строка заголовка, одна строка\n"
      "на запись) в стандартный вывод или в файл, либо в таблицу .xlsx.\n"
      "\n"
      "  --from N      первая запись, 1..1024 (по умолчанию 1)\n"
      "  --csv ФАЙЛ    записать CSV в файл\n"
      "  --xlsx ФАЙЛ   записать таблицу .xlsx, такую же, как при переносе\n"
      "                архива из АРМ (заголовок с датой, столбцы таблицы\n"
      "                архива, все значения — текст)\n"
      "  --no-history  не сохранять считанное в истории архива\n"
      "  --database СЛУЖБА  история на сервере PostgreSQL (служба из\n"
      "                pg_service.conf) вместо локального файла\n"
      "\n"
      "Файл появляется под своим именем только целиком; прежний файл с тем же\n"
      "именем заменяется.\n"
      "\n"
      "Пока идёт чтение, на терминале показывается ход: записи, скорость,\n"
      "оставшееся время. Ctrl+C останавливает чтение после текущей записи;\n"
      "прочитанные записи сохраняются.\n"
      "\n"
      "Считанные записи сохраняются в истории архива (vks4250 history); для\n"
      "этого перед чтением архива читается номер прибора. Ошибка истории не\n"
      "прерывает чтение и не меняет вывод: о ней сообщается одной строкой в\n"
      "потоке ошибок, и команда завершается с кодом %1 (с кодом 1, если не\n"
      "удалось и чтение или запись файла).\n"
      "\n"
      "Столбцы CSV: record, page, place, object, timestamp, затем для каналов 1\n"
      "и 2 chN_state (ok, off, error), chN_value, chN_unit, chN_sensor_code,\n"
      "chN_sensor, chN_sensor_number.")
      .arg(kNotStored);
}

int RunArchive(const QStringList& words) {
  const QString command = QStringLiteral("archive");
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"port", true}, {"from", true}, {"csv", true}, {"xlsx", true}, {"no-history", false}, {"database", true}}, &error))
    return UsageError(command, error);
  if (!args.Has("port")) return UsageError(command, QStringLiteral("не указан порт (--port COMn)"));
  int from = 1;
  if (args.Has("from") && !ParseBounded(args.Value("from"), 1, Param::kArchiveRecords, &from))
    return UsageError(command,
                      QStringLiteral("неверный номер записи в --from: «%1» (нужно число 1..%2)")
                          .arg(args.Value("from"))
                          .arg(Param::kArchiveRecords));
  if (args.Has("csv") && args.Has("xlsx"))
    return UsageError(command, QStringLiteral("укажите что-то одно: --csv или --xlsx"));
  if (args.Has("no-history") && args.Has("database"))
    return UsageError(command, QStringLiteral("укажите что-то одно: --no-history или --database"));
  const bool keep = !args.Has("no-history");
  History::TDownload download;
  download.taken = QDateTime::currentDateTimeUtc();
  download.port = args.Value("port");
  download.source = History::TSource::Tool;
  QList<QByteArray> raw;
  QList<int> positions;

  Interrupt::Install();
  TLine line;
  if (!line.Open(args.Value("port"))) return line.Report();
  std::unique_ptr<TArchiveSink> sink;
  if (args.Has("xlsx"))
    sink = std::make_unique<TXlsxSink>(args.Value("xlsx"));
  else
    sink = std::make_unique<TCsvSink>(args.Value("csv"));
  if (!sink->Open(&error)) {
    line.Failure(error);
    return line.Report();
  }

  // The instrument's number files the download; a number that cannot be
  // read leaves it unknown and the reading goes on.
  if (keep) {
    QByteArray answer;
    int number = 0;
    if (line.ReadAside(Param::DeviceNumber.ReadData(), answer) && DeviceNumberAnswer(answer, &number).isEmpty())
      download.instrument = number;
  }

  int last = from - 1;  // the last record taken
  bool stopped = false;
  {
    TProgress progress(Param::kArchiveRecords - from + 1);
    if (line.Write(Param::BlockLength.WriteData(QByteArray::number(Param::kArchiveRecordSize)))) {
      QByteArray answer;
      for (int n = from; n <= Param::kArchiveRecords; ++n) {
        if (Interrupt::Requested()) {
          stopped = true;
          break;
        }
        if (!line.ReadBlock(Param::ArchiveRecord(n).ReadData(), answer)) break;
        Archive::TRecord record;
        // Anything but the 64 digits of a record ends the reading.
        if (!Archive::Decode(answer, &record)) {
          line.DeviceFailure(answer, kBadAnswerFormat);
          break;
        }
        if (!sink->Add(n, record)) break;
        if (keep) {
          raw << answer;
          positions << n;
        }
        last = n;
        progress.Step(n - from + 1);
      }
    }
  }
  line.Close();
  const bool stored = !keep || StoreInHistory(args.Value("database"), download, raw, positions);

  if (const int code = line.EndWithFile(last < from, [&](QString* why) { return sink->Finish(why); }); code != kDone)
    return code;
  if (stopped) {
    PrintError(last >= from ? QStringLiteral("Чтение архива остановлено: прочитаны записи %1..%2").arg(from).arg(last)
                            : QStringLiteral("Чтение архива остановлено: ни одна запись не прочитана"));
  }
  return stored ? kDone : kNotStored;
}
