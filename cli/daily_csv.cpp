// SPDX-License-Identifier: GPL-3.0-or-later
#include "daily_csv.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "history/archive_csv.h"

namespace {

// Numbered files of one day beyond this are not tried.
constexpr int kMostFilesADay = 999;

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What went wrong with the file. Qt words four of the system's errors in
// English of its own; for those the system's own words, in the operator's
// language.
QString Reason(const QFile& file) {
  static const std::pair<const char*, int> kQtWords[] = {{"No space left on device", ENOSPC},
                                                         {"Permission denied", EACCES},
                                                         {"No such file or directory", ENOENT},
                                                         {"Too many open files", EMFILE}};
  const QString text = file.errorString();
  for (const auto& [words, code] : kQtWords)
    if (text == QLatin1String(words)) return SystemText(code);
  return text;
}

// Reads `size` bytes at `offset`; false with `error` set.
bool ReadAt(QFile& file, char* data, qint64 size, qint64 offset, QString* error) {
  if (!file.seek(offset)) return *error = Reason(file), false;
  const qint64 n = file.read(data, size);
  if (n == size) return true;
  *error = n < 0 ? Reason(file) : SystemText(EIO);  // the file shrank under us
  return false;
}

// The offset just after the file's last "\n" among its first `size` bytes,
// 0 when there is none; -1 with `error` set.
qint64 AfterLastLineEnd(QFile& file, qint64 size, QString* error) {
  char buffer[4096];
  for (qint64 to = size; to > 0;) {
    const qint64 from = std::max<qint64>(0, to - static_cast<qint64>(sizeof buffer));
    if (!ReadAt(file, buffer, to - from, from, error)) return -1;
    for (qint64 i = to - from; i > 0; --i)
      if (buffer[i - 1] == '\n') return from + i;
    to = from;
  }
  return 0;
}

}  // namespace

TDailyCsv::~TDailyCsv() { Close(); }

void TDailyCsv::Close() { file_.close(); }

bool TDailyCsv::Write(const History::TRun& run, const History::TRunRow& row, QString* error) {
  const QDate day = row.taken.toLocalTime().date();
  const QByteArray header = CsvLine(History::RunCsvHeader(run));
  if (!file_.isOpen() || day != day_ || header != header_) {
    Close();
    day_ = day;
    header_ = header;
    if (!Open(error)) return false;
  }
  return Append(CsvLine(History::RunCsvRow(run, row)), error);
}

bool TDailyCsv::Open(QString* error) {
  const QString stem = QStringLiteral("%1-%2").arg(port_, day_.toString(Qt::ISODate));
  const QDir folder(folder_);
  for (int n = 1; n <= kMostFilesADay; ++n) {
    const QString name = n == 1 ? stem + QStringLiteral(".csv") : QStringLiteral("%1-%2.csv").arg(stem).arg(n);
    bool taken = false;
    if (!Take(folder.filePath(name), &taken, error)) return false;
    if (taken) return true;
  }
  *error =
      QStringLiteral("Не удалось выбрать файл для строк CSV: у файлов %1.csv … %1-%2.csv в папке %3 другие заголовки")
          .arg(stem)
          .arg(kMostFilesADay)
          .arg(folder_);
  return false;
}

bool TDailyCsv::Take(const QString& path, bool* taken, QString* error) {
  *taken = false;
  path_ = path;
  file_.setFileName(path);
  // Unbuffered: every row goes to the system as it is written.
  if (!file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
    *error = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, Reason(file_));
    return false;
  }
  QString why;
  auto unreadable = [&] {
    *error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, why);
    Close();
    return false;
  };
  const qint64 size = file_.size();
  QByteArray head(static_cast<qsizetype>(std::min<qint64>(size, header_.size())), '\0');
  if (!ReadAt(file_, head.data(), head.size(), 0, &why)) return unreadable();
  if (!header_.startsWith(head)) {  // another header: left as it is
    Close();
    return true;
  }
  // Ours: new, empty or headed as this run. Rows are appended after the
  // last whole line; an empty file or a torn header is headed anew.
  qint64 end = 0;
  if (head.size() == header_.size() && (end = AfterLastLineEnd(file_, size, &why)) < 0) return unreadable();
  if (end != size && !file_.resize(end)) {
    *error = QStringLiteral("Не удалось обрезать файл %1 до последней целой строки: %2").arg(path, Reason(file_));
    Close();
    return false;
  }
  // Rows go to the end: the system appends them on Linux whatever the
  // position; elsewhere the position after the reads has to be the end.
  if (!file_.seek(end)) {
    why = Reason(file_);
    return unreadable();
  }
  whole_ = end;
  if (end == 0 && !Append(header_, error)) return false;
  *taken = true;
  return true;
}

bool TDailyCsv::Append(const QByteArray& line, QString* error) {
  qint64 done = 0;
  while (done < line.size()) {
    // A write cut short by a full disk is followed by one that says why.
    const qint64 n = file_.write(line.constData() + done, line.size() - done);
    if (n > 0) {
      done += n;
      continue;
    }
    *error = QStringLiteral("Не удалось записать файл %1: %2")
                 .arg(path_, n < 0 ? Reason(file_) : SystemText(ENOSPC));
    // What went in of the line goes out again; should even that fail, the
    // next opening cuts the file back to its last line end.
    if (done > 0 && !file_.resize(whole_))
      *error += QStringLiteral("; неполная строка будет удалена при следующей записи (%1)").arg(Reason(file_));
    Close();
    return false;
  }
  whole_ += done;
  return true;
}
