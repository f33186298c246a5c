#include "worker_frame.h"

#include "boxes.h"
#include "error_texts.h"
#include "exchange.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"

TExchangeWorker::TExchangeWorker(TMainWindow* window, QString action)
    : window_(window), action_(std::move(action)) {}

bool TExchangeWorker::Exchange(uint8_t command, const QByteArray& data, TAnswerKind kind,
                               QByteArray& answer) {
  if (ExchangeCommand(command, data, answer) != 0) {
    failure_ = TFailure::Port;
    return false;
  }
  const QString text = DeviceErrorText(QString::fromLatin1(answer), kind == TAnswerKind::ReadBlock);
  const bool accepted = kind == TAnswerKind::Write ? text == QStringLiteral("Нет ошибок") : text.isEmpty();
  if (!accepted) {
    failure_ = TFailure::Device;
    failedAnswer_ = answer;
    failedWhy_.clear();
    return false;
  }
  return true;
}

bool TExchangeWorker::Write(const QByteArray& data) {
  QByteArray answer;
  return Exchange(11, data, TAnswerKind::Write, answer);
}

bool TExchangeWorker::DeviceFailure(const QByteArray& answer, const QString& why) {
  failure_ = TFailure::Device;
  failedAnswer_ = answer;
  failedWhy_ = why;
  return false;
}

void TExchangeWorker::Execute() {
  TShellState& shell = Shell();
  window_->LockControls();
  window_->SetPanel(1, QStringLiteral("Идёт обмен"));
  window_->SetPanel(2, action_);

  if (Validate()) {
    if (window_->Panel(0) == QStringLiteral("Нет связи!")) window_->CheckLinkClick(nullptr);
    // A link check or an earlier operation may have left a failure: then no
    // port is opened and that failure is reported.
    if (shell.ExchangeResult != 0 || OpenPort(window_->PortName()) != 0) {
      failure_ = TFailure::Port;
    } else if (!Sequence() && failure_ == TFailure::None) {
      failure_ = TFailure::Port;
    }
    if (failure_ == TFailure::Device) {
      const QString answer = QString::fromLatin1(failedAnswer_);
      ShowBox(failedWhy_.isEmpty() ? DeviceErrorBoxText(answer)
                                   : QStringLiteral("Ошибка прибора (%1)\r%2").arg(answer, failedWhy_),
              kErrorTitle, TBoxIcon::Error);
    } else if (failure_ == TFailure::Port) {
      ShowBox(PortErrorBoxText(shell.ExchangeResult), kErrorTitle, TBoxIcon::Error);
      window_->CheckLinkClick(nullptr);
    }
  }

  window_->SetPanel(1, QStringLiteral("Нет обмена"));
  window_->SetPanel(2, QString());
  EX_CloseCOM(shell.ComHandle);
  window_->UnlockControls();
  // The slot (CurrentThread for device operations) is cleared by the worker
  // base on the user-interface thread when this body has returned.
}
