// SPDX-License-Identifier: GPL-3.0-or-later
// The logger's CSV: one file a day in a folder, DIR/COMn-ГГГГ-ММ-ДД.csv,
// every row appended and handed to the system at once.
//
// A file holds rows of one header only. When the day's file begins with
// another header (the logger started again with other channels, a sensor
// of another unit), the rows go beside it into DIR/COMn-ГГГГ-ММ-ДД-2.csv,
// -3, ...: the first of these whose header is the run's, or that does not
// exist yet. The same choice is made again whenever the header changes
// within a day (a new set-up ends one run and begins another).
//
// Every line is whole in the file: a write that fails or falls short (a
// full disk) is cut back to the end of the last whole line, and a file
// found ending in a partial line (a crash in the middle of a line) is cut
// back to its last line end before anything is appended.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

#include "history/measurement_journal.h"

class TDailyCsv {
 public:
  TDailyCsv(QString folder, QString port) : folder_(std::move(folder)), port_(std::move(port)) {}
  ~TDailyCsv();
  TDailyCsv(const TDailyCsv&) = delete;
  TDailyCsv& operator=(const TDailyCsv&) = delete;

  bool Enabled() const { return !folder_.isEmpty(); }
  // Appends the row to the file of its day and of its run's header (chosen
  // and headed as above); false with a Russian sentence in `error` that
  // gives the file and what the system said. The next call tries again.
  bool Write(const History::TRun& run, const History::TRunRow& row, QString* error);
  // The file the last row went to (empty before the first).
  QString FileName() const { return path_; }

 private:
  // Opens the file for `day_` and `header_`, cut back to whole lines and
  // headed.
  bool Open(QString* error);
  // Opens `path` when it is empty, missing or begins with `header_`; false
  // with `taken` set when it begins with another header.
  bool Take(const QString& path, bool* taken, QString* error);
  // Appends `line` whole or not at all.
  bool Append(const QByteArray& line, QString* error);
  void Close();

  QString folder_, port_;
  QDate day_;
  QByteArray header_;
  QString path_;
  QFile file_;
  qint64 whole_ = 0;  // the file's size after its last whole line
};
