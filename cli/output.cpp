// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"

namespace {

// Adds the line break, writes the UTF-8 bytes and flushes at once, so each line appears as soon as
// it is told.
void Print(FILE* stream, const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

}  // namespace

void PrintOut(const QString& line) { Print(stdout, line); }
void PrintError(const QString& line) { Print(stderr, line); }

TOutput::~TOutput() {
  // QSaveFile removes its temporary file when it is not committed.
  if (file_ && !finished_) file_->cancelWriting();
}

// An empty path selects standard output and leaves file_ null, which Write and Finish then test. A
// folder is refused before QSaveFile is tried, and a failed open drops file_ again.
bool TOutput::Open(const QString& path, QString* error) {
  path_ = path;
  if (path.isEmpty()) return true;
  if (QFileInfo(path).isDir()) {
    *error = QStringLiteral("Не удалось создать файл %1: это папка").arg(path);
    return false;
  }
  file_ = std::make_unique<QSaveFile>(path);
  if (!file_->open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("Не удалось создать файл %1: %2").arg(path, file_->errorString());
    file_.reset();
    return false;
  }
  return true;
}

bool TOutput::Write(const QByteArray& bytes) {
  // The first failure sticks: from then on every Write returns false without writing, and Finish
  // reports that first reason.
  if (!error_.isEmpty()) return false;
  if (!file_) {
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(stdout) != 0) {
      error_ = QStringLiteral("Не удалось записать в стандартный вывод: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    return true;
  }
  // Flushed after every write, so the temporary file holds each line as soon as it is written.
  if (file_->write(bytes) != bytes.size() || !file_->flush()) {
    error_ = QStringLiteral("Не удалось записать файл %1: %2").arg(path_, file_->errorString());
    return false;
  }
  return true;
}

bool TOutput::Finish(QString* error) {
  // Standard output: a final flush failure is reported unless an earlier write error is already
  // kept.
  if (!file_) {
    if (std::fflush(stdout) != 0 && error_.isEmpty())
      error_ = QStringLiteral("Не удалось записать в стандартный вывод: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (!error_.isEmpty()) *error = error_;
    return error_.isEmpty();
  }
  if (!error_.isEmpty()) {
    *error = error_;
    return false;
  }
  // commit puts the temporary file in place under path_; without it finished_ stays false, so the
  // destructor cancels the file.
  if (!file_->commit()) {
    *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path_, file_->errorString());
    return false;
  }
  finished_ = true;
  // The new name itself survives a power cut.
  SyncFolder(QFileInfo(path_).absolutePath());
  return true;
}
