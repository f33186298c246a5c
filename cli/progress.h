// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of a long reading on standard error, redrawn in place
// when standard error is a terminal (nothing at all otherwise):
//   [##########··········]  512/1024 зап.  9.4 зап./с  осталось 00:54
// The rate is that of this run; the time left assumes it stays.
#pragma once

#include <QElapsedTimer>
#include <QString>

class TProgress {
 public:
  // `total` steps to do in this run.
  explicit TProgress(int total);
  ~TProgress();  // ends the line
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // `done` steps of `total` are done; redrawn at most ten times a second
  // and at the last step.
  void Step(int done);
  // Ends the progress line, so that a message can follow on its own line.
  void Finish();

  // The progress line for `done` of `total` steps after `seconds`.
  static QString Text(int done, int total, double seconds);

 private:
  void Draw(qint64 now);

  bool shown_ = false;
  int total_;
  int done_ = 0;
  bool open_ = false;
  QElapsedTimer started_;
  qint64 drawnAt_ = -1;
  int drawnDone_ = -1;
};
