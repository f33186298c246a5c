/*
 * Runs one device exchange on the user-interface thread, wrapping it in the status panel texts,
 * optional locking of the controls, a recheck of a lost link, and a port opened for the operation
 * and closed after it. The constructor raises a file-wide counter that PortBusy reads along with
 * the four worker thread slots of the shell state, and the destructor undoes each step. Read,
 * ReadNumber, Write and Send each add their own check of the answer to the single Exchange call.
 * They only record the kind of failure and the answer that caused it, and ReportFailure later
 * turns that record into a box and clears it.
 */
#include "direct_exchange.h"

#include "exchange/boxes.h"
#include "exchange/error_texts.h"
#include "exchange/exchange.h"
#include "exchange/number_format.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"

namespace {

// How many operations of this kind are on the stack (at most one but for a
// refused nested start).
int active = 0;

const QString kExchanging = QStringLiteral("Идёт обмен ...");

}  // namespace

// A worker counts as running while any of the four thread slots holds a non-null pointer; a
// measuring, search, clearing or current worker each blocks a direct operation.
bool TDirectExchange::WorkerRuns() {
  const TShellState& shell = Shell();
  return shell.CurrentThread.load() != nullptr || shell.SearchThread.load() != nullptr ||
         shell.MeasuringThread.load() != nullptr || shell.ClearingThread.load() != nullptr;
}

bool TDirectExchange::PortBusy() { return active > 0 || WorkerRuns(); }

TDirectExchange::TDirectExchange(TMainWindow* window, const QString& action, TLocking locking)
    : window_(window), locked_(locking == TLocking::Lock) {
  // The counter rises first, so a handler reached during the locking or the link check already
  // finds PortBusy true and does not start a nested operation.
  ++active;
  if (locked_) window_->LockControls();
  const auto announce = [&] {
    window_->SetPanel(1, kExchanging);
    window_->SetPanel(2, action);
  };
  announce();
  // The link is checked only when panel 0 shows the lost-link text; the check overwrites panels 1
  // and 2, so they are announced again afterwards.
  if (window_->Panel(0) == QStringLiteral("Нет связи!")) {
    window_->CheckLinkClick(nullptr);
    // The check leaves its own "no exchange" behind.
    announce();
  }
  // A failure of the check or of the last operation stands: no port is opened.
  opened_ = Shell().ExchangeResult == 0 && OpenPort(window_->PortName()) == 0;
  if (!opened_) failure_ = TFailure::Port;
}

TDirectExchange::~TDirectExchange() {
  window_->SetPanel(1, QStringLiteral("Нет обмена"));
  window_->SetPanel(2, QString());
  // The port is closed whatever opened_ says, so the destructor works the same however far the
  // constructor got.
  EX_CloseCOM(Shell().ComHandle);
  if (locked_) window_->UnlockControls();
  // The counter drops last, after unlocking, so handlers fired by the unlock still find the port
  // busy.
  --active;
}

bool TDirectExchange::Exchange(uint8_t command, const QByteArray& data, QByteArray& answer) {
  if (!opened_) return false;
  // Any nonzero result of the line exchange is a port failure; no answer is kept, because the port
  // box is built from Shell().ExchangeResult.
  if (ExchangeCommand(command, data, answer) != 0) {
    failure_ = TFailure::Port;
    return false;
  }
  return true;
}

bool TDirectExchange::Read(uint8_t command, const QByteArray& data, QByteArray& answer) {
  if (!Exchange(command, data, answer)) return false;
  // A non-empty DeviceErrorText means the answer is an error code rather than data; the raw answer
  // is kept for the box.
  if (!DeviceErrorText(QString::fromLatin1(answer), false).isEmpty()) {
    failure_ = TFailure::Device;
    failedAnswer_ = answer;
    return false;
  }
  return true;
}

bool TDirectExchange::ReadNumber(uint8_t command, const QByteArray& data, double& value) {
  QByteArray answer;
  if (!Read(command, data, answer)) return false;
  if (!ParseNumber(QString::fromLatin1(answer), value)) {
    failure_ = TFailure::NotANumber;
    failedAnswer_ = answer;
    return false;
  }
  return true;
}

bool TDirectExchange::Write(uint8_t command, const QByteArray& data) {
  QByteArray answer;
  if (!Exchange(command, data, answer)) return false;
  // Write is stricter than Read: only the exact no-error text passes, so a data answer also fails
  // as a device error.
  if (DeviceErrorText(QString::fromLatin1(answer), false) != QStringLiteral("Нет ошибок")) {
    failure_ = TFailure::Device;
    failedAnswer_ = answer;
    return false;
  }
  return true;
}

bool TDirectExchange::Send(uint8_t command, const QByteArray& data) {
  QByteArray answer;
  return Exchange(command, data, answer);
}

void TDirectExchange::ReportFailure() {
  const QString answer = QString::fromLatin1(failedAnswer_);
  switch (failure_) {
    case TFailure::None:
      return;
    case TFailure::Device:
      ShowBox(DeviceErrorBoxText(answer), kErrorTitle, TBoxIcon::Error);
      break;
    case TFailure::NotANumber:
      // Data without an error code, yet no number ("XXX": no value now).
      ShowBox(QStringLiteral("Ошибка прибора (%1)\rОтвет прибора не является числом").arg(answer), kErrorTitle,
              TBoxIcon::Error);
      break;
    case TFailure::Port:
      // After the port box the link is checked again, which updates the link text in panel 0.
      ShowBox(PortErrorBoxText(Shell().ExchangeResult), kErrorTitle, TBoxIcon::Error);
      window_->CheckLinkClick(nullptr);
      break;
  }
  // Clearing the record means a second call shows nothing until a new failure is recorded.
  failure_ = TFailure::None;
}
