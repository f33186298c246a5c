// vks4250 archive: the instrument's archive from record N to 1024, read as
// the workstation reads it (the block length 32 into service byte 264, then
// each record's 32-byte block), as CSV (archive_csv.h). A stop by Ctrl+C
// takes effect before the next record; a failure ends the reading with its
// message. Either way the records read so far are written out completely.
#include "archive_csv.h"
#include "arguments.h"
#include "commands.h"
#include "instrument/parameters.h"
#include "interrupt.h"
#include "line.h"
#include "output.h"
#include "progress.h"

QString ArchiveHelp() {
  return QStringLiteral(
      "Использование: vks4250 archive --port COMn [--from N] [--csv ФАЙЛ | --xlsx ФАЙЛ]\n"
      "\n"
      "Читает архив прибора с записи N по 1024 и выводит его в формате CSV\n"
      "(UTF-8, разделитель «,», десятичная точка, строка заголовка, одна строка\n"
      "на запись) в стандартный вывод или в файл.\n"
      "\n"
      "  --from N      первая запись, 1..1024 (по умолчанию 1)\n"
      "  --csv ФАЙЛ    записать CSV в файл (он появляется под своим именем\n"
      "                только целиком)\n"
      "  --xlsx ФАЙЛ   таблица .xlsx, как у АРМ (пока недоступно)\n"
      "\n"
      "Пока идёт чтение, на терминале показывается ход: записи, скорость,\n"
      "оставшееся время. Ctrl+C останавливает чтение после текущей записи;\n"
      "прочитанные записи сохраняются.\n"
      "\n"
      "Столбцы: record, page, place, object, timestamp, затем для каналов 1 и 2\n"
      "chN_state (ok, off, error), chN_value, chN_unit, chN_sensor_code,\n"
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
  // The workstation's workbook writer still needs its window layer.
  if (args.Has("xlsx"))
    return UsageError(command, QStringLiteral("выгрузка в .xlsx пока недоступна; используйте --csv"));

  Interrupt::Install();
  TLine line;
  if (!line.Open(args.Value("port"))) return line.Report();
  TOutput out;
  if (!out.Open(args.Value("csv"), &error)) {
    line.Failure(error);
    return line.Report();
  }

  int last = from - 1;  // the last record written
  bool stopped = false;
  {
    TProgress progress(Param::kArchiveRecords - from + 1);
    if (out.Write(CsvLine(ArchiveCsvHeader())) &&
        line.Write(Param::BlockLength.WriteData(QByteArray::number(Param::kArchiveRecordSize)))) {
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
        if (!out.Write(CsvLine(ArchiveCsvRow(n, record)))) break;
        last = n;
        progress.Step(n - from + 1);
      }
    }
  }
  line.Close();

  // The records read are kept whatever ended the reading; a file is not
  // made (nor an old one replaced) by a reading that failed before any.
  if (line.Failed() && last < from) return line.Report();
  const bool written = out.Finish(&error);
  if (line.Failed()) {
    if (!written) PrintError(error);
    return line.Report();
  }
  if (!written) {
    PrintError(error);
    return kFailed;
  }
  if (stopped) {
    PrintError(last >= from ? QStringLiteral("Чтение архива остановлено: прочитаны записи %1..%2").arg(from).arg(last)
                            : QStringLiteral("Чтение архива остановлено: ни одна запись не прочитана"));
  }
  return kDone;
}
