// SPDX-License-Identifier: GPL-3.0-or-later
#include "daily_csv.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "history/archive_csv.h"

namespace {

// Numbered files of one day beyond this are not tried.
constexpr int kMostFilesADay = 999;

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Reads `size` bytes at `offset`; false with errno set.
bool ReadAt(int fd, char* data, qint64 size, qint64 offset) {
  while (size > 0) {
    const ssize_t n = pread(fd, data, static_cast<size_t>(size), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank under us
      return false;
    }
    data += n, size -= n, offset += n;
  }
  return true;
}

// The offset just after the file's last "\n" among its first `size` bytes,
// 0 when there is none; -1 with errno set.
qint64 AfterLastLineEnd(int fd, qint64 size) {
  char buffer[4096];
  for (qint64 to = size; to > 0;) {
    const qint64 from = std::max<qint64>(0, to - static_cast<qint64>(sizeof buffer));
    if (!ReadAt(fd, buffer, to - from, from)) return -1;
    for (qint64 i = to - from; i > 0; --i)
      if (buffer[i - 1] == '\n') return from + i;
    to = from;
  }
  return 0;
}

}  // namespace

TDailyCsv::~TDailyCsv() { Close(); }

void TDailyCsv::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TDailyCsv::Write(const History::TRun& run, const History::TRunRow& row, QString* error) {
  const QDate day = row.taken.toLocalTime().date();
  const QByteArray header = CsvLine(History::RunCsvHeader(run));
  if (fd_ < 0 || day != day_ || header != header_) {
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
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, SystemText(errno));
    return false;
  }
  auto unreadable = [&] {
    *error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, SystemText(errno));
    Close();
    return false;
  };
  struct stat status {};
  if (fstat(fd_, &status) != 0) return unreadable();
  const qint64 size = status.st_size;
  QByteArray head(static_cast<qsizetype>(std::min<qint64>(size, header_.size())), '\0');
  if (!ReadAt(fd_, head.data(), head.size(), 0)) return unreadable();
  if (!header_.startsWith(head)) {  // another header: left as it is
    Close();
    return true;
  }
  // Ours: new, empty or headed as this run. Rows are appended after the
  // last whole line; an empty file or a torn header is headed anew.
  qint64 end = 0;
  if (head.size() == header_.size() && (end = AfterLastLineEnd(fd_, size)) < 0) return unreadable();
  if (end != size && ftruncate(fd_, end) != 0) {
    *error = QStringLiteral("Не удалось обрезать файл %1 до последней целой строки: %2").arg(path, SystemText(errno));
    Close();
    return false;
  }
  whole_ = end;
  if (end == 0 && !Append(header_, error)) return false;
  *taken = true;
  return true;
}

bool TDailyCsv::Append(const QByteArray& line, QString* error) {
  qint64 done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.constData() + done, static_cast<size_t>(line.size() - done));
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path_, SystemText(n < 0 ? errno : ENOSPC));
    // What went in of the line goes out again; should even that fail, the
    // next opening cuts the file back to its last line end.
    if (done > 0 && ftruncate(fd_, whole_) != 0)
      *error += QStringLiteral("; неполная строка будет удалена при следующей записи (%1)").arg(SystemText(errno));
    Close();
    return false;
  }
  whole_ += done;
  return true;
}
