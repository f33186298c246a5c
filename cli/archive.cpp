// vks4250 archive: the instrument's archive from record N to 1024, read as
// the workstation reads it (the block length 32 into service byte 264, then
// each record's 32-byte block), as CSV (archive_csv.h) or as the
// workstation's workbook (instrument/archive_workbook.h). A stop by Ctrl+C
// takes effect before the next record; a failure ends the reading with its
// message. Either way the records read so far are written out completely.
#include <QDate>
#include <QList>
#include <memory>
#include <utility>

#include "archive_csv.h"
#include "arguments.h"
#include "commands.h"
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

}  // namespace

QString ArchiveHelp() {
  return QStringLiteral(
      "Использование: vks4250 archive --port COMn [--from N] [--csv ФАЙЛ | --xlsx ФАЙЛ]\n"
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
      "\n"
      "Файл появляется под своим именем только целиком; прежний файл с тем же\n"
      "именем заменяется.\n"
      "\n"
      "Пока идёт чтение, на терминале показывается ход: записи, скорость,\n"
      "оставшееся время. Ctrl+C останавливает чтение после текущей записи;\n"
      "прочитанные записи сохраняются.\n"
      "\n"
      "Столбцы CSV: record, page, place, object, timestamp, затем для каналов 1\n"
      "и 2 chN_state (ok, off, error), chN_value, chN_unit, chN_sensor_code,\n"
      "chN_sensor, chN_sensor_number.");
}

int RunArchive(const QStringList& words) {
  const QString command = QStringLiteral("archive");
  TArguments args;
  QString error;
  if (!args.Parse(words, {{"port", true}, {"from", true}, {"csv", true}, {"xlsx", true}}, &error))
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
        last = n;
        progress.Step(n - from + 1);
      }
    }
  }
  line.Close();

  if (const int code = line.EndWithFile(last < from, [&](QString* why) { return sink->Finish(why); }); code != kDone)
    return code;
  if (stopped) {
    PrintError(last >= from ? QStringLiteral("Чтение архива остановлено: прочитаны записи %1..%2").arg(from).arg(last)
                            : QStringLiteral("Чтение архива остановлено: ни одна запись не прочитана"));
  }
  return kDone;
}
