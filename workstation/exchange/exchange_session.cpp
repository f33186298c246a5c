// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange_session.h"

#include <atomic>

#include "boxes.h"
#include "exchange.h"
#include "instrument/number_format.h"
#include "instrument/parameters.h"
#include "platform/worker.h"
#include "shell_state.h"
#include "station.h"

namespace {

// Sessions alive now: at most one but for a nested start that is refused.
std::atomic<int> active{0};

}  // namespace

bool TExchangeSession::WorkerRuns() {
  const TShellState& shell = Shell();
  return shell.CurrentThread.Busy() || shell.SearchThread.Busy() ||
         shell.MeasuringThread.Busy() || shell.ClearingThread.Busy();
}

bool TExchangeSession::PortBusy() { return active.load() > 0 || WorkerRuns(); }

TExchangeSession::TExchangeSession(TStation& station, TSteps steps) : station_(station), steps_(std::move(steps)) {
  ++active;
  TWorker::Synchronize([this] {
    if (steps_.lock) station_.LockControls();
    if (steps_.opening) steps_.opening();
  });
  Announce();
}

TExchangeSession::~TExchangeSession() {
  try {
    Report();
    if (steps_.finishing) TWorker::Synchronize(steps_.finishing);
  } catch (...) {
    // A box that could not be shown must not keep the port open.
  }
  station_.SetPanel(1, QStringLiteral("Нет обмена"));
  station_.SetPanel(2, QString());
  EX_CloseCOM(Shell().ComHandle);
  try {
    TWorker::Synchronize([this] {
      if (steps_.lock) station_.UnlockControls();
      if (steps_.closing) steps_.closing();
    });
  } catch (...) {
  }
  --active;
}

void TExchangeSession::Announce() {
  station_.SetPanel(1, steps_.exchanging);
  station_.SetPanel(2, steps_.action);
}

int32_t TExchangeSession::Result() const { return station_.ExchangeResult(); }

bool TExchangeSession::Step(int32_t code) {
  station_.SetExchangeResult(code);
  return code == LW_OK || PortFailure();
}

bool TExchangeSession::OpenPort(const QString& portName) {
  if (!Step(::OpenPort(portName))) return false;
  opened_ = true;
  return true;
}

int32_t TExchangeSession::Identify(QByteArray& model, Line::TIdentifyStep& step) {
  const int32_t code = ::Identify(model, step);
  station_.SetExchangeResult(code);
  return code;
}

bool TExchangeSession::Open() {
  // The search opens the ports of its range itself; the link check is the
  // check.
  if (steps_.mode == TMode::Search) return true;
  if (steps_.mode == TMode::Device && !station_.LinkUp()) {
    station_.CheckLinkClick(nullptr);
    // The check leaves its own "Нет обмена" behind.
    Announce();
    // An instrument answered, but it is no ВКС-4250: nothing may be read
    // from it or written to it.
    if (Result() == LW_OK && !station_.LinkUp())
      return Failure(QStringLiteral("Ответивший прибор не является ВКС-4250"));
    // A failure of the check stands: no port is opened.
    if (Result() != LW_OK) return PortFailure();
  } else if (steps_.mode == TMode::Device && Result() != LW_OK) {
    // So does the failure the last operation ended with.
    return PortFailure();
  }
  return OpenPort(station_.PortName());
}

bool TExchangeSession::Record(TFailure failure, const QByteArray& answer, const QString& text) {
  // The first failure ends the operation; a later one changes nothing.
  if (failure_ == TFailure::None) {
    failure_ = failure;
    failedAnswer_ = answer;
    failureText_ = text;
  }
  return false;
}

void TExchangeSession::Dismiss() {
  failure_ = TFailure::None;
  reported_ = false;
  failedAnswer_.clear();
  failureText_.clear();
}

bool TExchangeSession::PortFailure() { return Record(TFailure::Port, {}, {}); }

bool TExchangeSession::UnusableAnswer(const QByteArray& answer, const QString& why) {
  return Record(TFailure::Device, answer, why);
}

bool TExchangeSession::Failure(const QString& boxText) { return Record(TFailure::Own, {}, boxText); }

bool TExchangeSession::Judge(const QByteArray& answer, TAnswer kind) {
  return AnswerAccepted(answer, kind) || Record(TFailure::Device, answer, RefusalText(answer, kind));
}

bool TExchangeSession::Exchange(uint8_t command, const QByteArray& data, TAnswer kind, QByteArray& answer) {
  if (!opened_) {
    answer.clear();
    return Failed() ? false : PortFailure();
  }
  if (!Step(ExchangeCommand(command, data, answer))) return false;
  return Judge(answer, kind);
}

bool TExchangeSession::Read(const QByteArray& data, QByteArray& answer) {
  return Exchange(Cmd::Read, data, TAnswer::Data, answer);
}

bool TExchangeSession::ReadBlock(const QByteArray& data, QByteArray& answer) {
  return Exchange(Cmd::Read, data, TAnswer::Block, answer);
}

bool TExchangeSession::Write(const QByteArray& data) {
  QByteArray answer;
  return Exchange(Cmd::Write, data, TAnswer::Acknowledgement, answer);
}

bool TExchangeSession::ReadNumber(uint8_t command, const QByteArray& data, double& value) {
  QByteArray answer;
  if (!Exchange(command, data, TAnswer::Data, answer)) return false;
  // Data without an error code, yet no number ("XXX": no value now).
  if (!ParseNumber(QString::fromLatin1(answer), value))
    return UnusableAnswer(answer, QStringLiteral("Ответ прибора не является числом"));
  return true;
}

bool TExchangeSession::Send(uint8_t command, const QByteArray& data) {
  QByteArray answer;
  return Exchange(command, data, TAnswer::Any, answer);
}

bool TExchangeSession::ReadBack(uint8_t command, const QByteArray& data, QString* text) {
  QByteArray answer;
  if (!Exchange(command, data, TAnswer::Any, answer)) return false;
  *text = QString::fromLatin1(answer);
  return true;
}

void TExchangeSession::Report() {
  if (failure_ == TFailure::None || reported_) return;
  // Shown once, also when the box itself fails.
  reported_ = true;
  ShowBox(FailureText(), kErrorTitle, TBoxIcon::Error);
  // The link state after a port failure is learnt again; the link check
  // and the search leave it as they found it.
  if (failure_ == TFailure::Port && steps_.mode == TMode::Device) station_.CheckLinkClick(nullptr);
}

QString TExchangeSession::FailureText() const {
  switch (failure_) {
    case TFailure::None:
      break;
    case TFailure::Device:
      return DeviceErrorBoxText(QString::fromLatin1(failedAnswer_), failureText_);
    case TFailure::Own:
      return failureText_;
    case TFailure::Port:
      return PortBoxText();
  }
  return QString();
}

QString TExchangeSession::PortBoxText() const {
  return steps_.mode == TMode::LinkCheck ? LinkPortErrorBoxText(Result()) : PortErrorBoxText(Result());
}

void TExchangeSession::ReportAndGoOn(const QString& addendum) {
  if (failure_ == TFailure::Port)
    ShowBox(PortBoxText() + addendum, kErrorTitle, TBoxIcon::Error);
  else
    Report();
  Dismiss();
}
