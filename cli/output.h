// SPDX-License-Identifier: GPL-3.0-or-later
// What the tool writes: lines on the terminal's streams (UTF-8), CSV lines,
// and the output of a command, which goes to standard output or to a file.
// A file is written under a temporary name beside it and renamed into place
// when complete, so that its name never shows half a file; what was written
// before a failure or a stop is completed and renamed all the same.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <memory>

#include "history/archive_csv.h"  // CsvLine

// One line (a line break added) in UTF-8 on standard output or error.
void PrintOut(const QString& line);
void PrintError(const QString& line);


class TOutput {
 public:
  TOutput() = default;
  ~TOutput();  // a file not finished is removed with its temporary name
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Standard output when `path` is empty, else a new temporary file beside
  // `path`. False with the reason in `error`.
  bool Open(const QString& path, QString* error);
  // Appends and hands the bytes to the system at once, so that a reader of
  // standard output sees every line as it comes. False after a failure.
  bool Write(const QByteArray& bytes);
  // Puts the file on the disk under its name (standard output: flushes it).
  // False with the reason in `error`; the temporary file is then removed.
  bool Finish(QString* error);
  // The reason of the first failed write.
  QString ErrorText() const { return error_; }
  QString Path() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QSaveFile> file_;
  QString error_;
  bool finished_ = false;
};
