// SPDX-License-Identifier: GPL-3.0-or-later
#include "line.h"

#include "arguments.h"
#include "instrument/answer_data.h"
#include "output.h"

namespace {

// The workstation's box texts on one line: the line break becomes ": ".
QString OneLine(QString boxText) { return boxText.replace(QLatin1Char('\r'), QLatin1String(": ")); }

}  // namespace

// A null port object is recorded as the first failure, so Failed() is true at once and every
// exchange afterwards returns false without touching the port.
TLine::TLine() : handle_(EX_CreateCOM()) {
  if (!handle_) Failure(QStringLiteral("Программе не удалось создать объект COM-порта"));
}

TLine::~TLine() {
  if (!handle_) return;
  EX_CloseCOM(handle_);
  EX_FreeCOM(&handle_);
}

bool TLine::Open(const QString& port) {
  if (!handle_) return false;
  const int32_t r = Line::Open(handle_, port);
  return r == LW_OK || PortFailure(r);
}

void TLine::Close() {
  if (handle_) EX_CloseCOM(handle_);
}

// A nonzero port code is a port failure; an answer that AnswerAccepted rejects is a device
// failure, so PortFailed() stays false for it.
bool TLine::Exchange(uint8_t command, const QByteArray& data, TAnswerKind kind, QByteArray& answer) {
  if (!handle_) return false;
  const int32_t r = Line::Exchange(handle_, command, data, answer);
  if (r != LW_OK) return PortFailure(r);
  return AnswerAccepted(answer, kind) || DeviceFailure(answer);
}

// Failure() is never called here, so message_ and portFailed_ stay as they were.
bool TLine::ReadAside(const QByteArray& data, QByteArray& answer) {
  return handle_ && Line::Exchange(handle_, Cmd::Read, data, answer) == LW_OK &&
         AnswerAccepted(answer, TAnswerKind::Unbounded);
}

bool TLine::Write(const QByteArray& data) {
  QByteArray answer;
  return Exchange(Cmd::Write, data, TAnswerKind::Acknowledgement, answer);
}

// An accepted answer that is not a whole number still fails, as a device failure with
// kBadAnswerFormat.
bool TLine::ReadWhole(const QByteArray& data, int* value) {
  QByteArray answer;
  if (!Read(data, answer)) return false;
  return WholeNumberAnswer(answer, value) || DeviceFailure(answer, kBadAnswerFormat);
}

bool TLine::PortFailure(int32_t code) {
  // The flag is set only when no failure is kept yet, so it describes the kept first message.
  if (!Failed()) portFailed_ = true;
  return Failure(OneLine(PortErrorBoxText(code)));
}

bool TLine::DeviceFailure(const QByteArray& answer, const QString& why) {
  return Failure(OneLine(DeviceErrorBoxText(QString::fromLatin1(answer), why)));
}

bool TLine::Failure(const QString& message) {
  if (message_.isEmpty()) message_ = message;
  return false;
}

int TLine::Report() const {
  if (!Failed()) return kDone;
  PrintError(message_);
  return kFailed;
}

// When the reading failed with nothing read, finish is never called. Otherwise the file is
// attempted, and an earlier line failure still ends with Report().
int TLine::EndWithFile(bool nothingRead, const std::function<bool(QString* error)>& finish) const {
  if (Failed() && nothingRead) return Report();
  QString error;
  const bool written = finish(&error);
  if (!written) PrintError(error);
  if (Failed()) return Report();
  return written ? kDone : kFailed;
}
