// SPDX-License-Identifier: GPL-3.0-or-later
// The port of one command: a port object of the exchange library, opened
// with the program's fixed settings (9600 baud, 1000 ms; Line::Open) and
// closed when the command ends, whatever ends it. The exchanges judge the
// answers as the workstation does (AnswerAccepted) and keep the first
// failure as the message the command ends with:
//   "Ошибка при работе с COM-портом (-14): Ошибка при приеме данных из COM-порта"
//   "Ошибка прибора ($5): Адрес больше допустимого"
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "instrument/protocol.h"
#include "linkwire.h"

class TLine {
 public:
  TLine();
  ~TLine();  // closes the port and frees the port object
  TLine(const TLine&) = delete;
  TLine& operator=(const TLine&) = delete;

  bool Open(const QString& port);
  // Closes the port now (the failure of the close is not looked at).
  void Close();

  // One command judged as `kind`; the answer lands in `answer`.
  bool Exchange(uint8_t command, const QByteArray& data, TAnswerKind kind, QByteArray& answer);
  // Command 10 for a value, for a block; command 11, acknowledged by "$0".
  bool Read(const QByteArray& data, QByteArray& answer) { return Exchange(Cmd::Read, data, TAnswerKind::Data, answer); }
  bool ReadBlock(const QByteArray& data, QByteArray& answer) {
    return Exchange(Cmd::Read, data, TAnswerKind::Block, answer);
  }
  bool Write(const QByteArray& data);
  // Command 10 whose failure is not the command's: false on any failure,
  // which is not recorded.
  bool ReadAside(const QByteArray& data, QByteArray& answer);
  // Command 10 for a byte or word parameter: a whole decimal number.
  bool ReadWhole(const QByteArray& data, int* value);

  // Failures; each returns false. The first one stands.
  bool PortFailure(int32_t code);
  bool DeviceFailure(const QByteArray& answer, const QString& why = QString());
  bool Failure(const QString& message);

  bool Failed() const { return !message_.isEmpty(); }
  // Whether the failure is the port's (the line), not the instrument's answer.
  bool PortFailed() const { return portFailed_; }
  // Forgets the failure, for a command that goes on after it (vks4250 log).
  void ClearFailure() {
    message_.clear();
    portFailed_ = false;
  }
  const QString& Message() const { return message_; }
  // Writes the failure's message on standard error; kFailed (kDone when
  // nothing failed).
  int Report() const;
  // The end of a command that writes what it read to a file: what was read
  // is kept whatever ended the reading, but a reading that failed before
  // anything (`nothingRead`) makes no file and replaces no old one.
  // `finish` writes the file or gives the reason it could not. The exit
  // code: kDone when the file is written and nothing failed.
  int EndWithFile(bool nothingRead, const std::function<bool(QString* error)>& finish) const;

  LW_HANDLE Handle() const { return handle_; }

 private:
  LW_HANDLE handle_ = nullptr;
  QString message_;
  bool portFailed_ = false;
};
