// The link check: does a ВКС-4250 answer on the chosen port? Its outcome is
// the link state (shown in status panel 0) and ExchangeResult; the sender
// decides which boxes appear (none without a sender).
#include <QProgressBar>
#include <QPushButton>

#include "boxes.h"
#include "connection_page.h"
#include "exchange.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "platform/worker.h"
#include "shell_state.h"
#include "station.h"

namespace {

// Unreachable: the port did not open or took no request (missing, taken
// by another program, its adapter gone); Failed: an answer came that could
// not be read.
enum class TIdentity { Ours, NoAnswer, OtherModel, Unreachable, Failed };

// Opens the port and asks who answers at address 1 (the address is not
// compared); every step's code lands in ExchangeResult.
TIdentity Identity(const QString& port) {
  if (OpenPort(port) != LW_OK) return TIdentity::Unreachable;
  QByteArray model;
  Line::TIdentifyStep step = Line::TIdentifyStep::Done;
  Identify(model, step);
  if (step == Line::TIdentifyStep::NoAnswer) return TIdentity::NoAnswer;
  if (step == Line::TIdentifyStep::Request) return TIdentity::Unreachable;
  if (step != Line::TIdentifyStep::Done) return TIdentity::Failed;
  return model == kModelCode ? TIdentity::Ours : TIdentity::OtherModel;
}

// The mode byte tells the instrument that a computer is linked.
bool WriteLinkedMode() {
  QByteArray reply;
  return ExchangeCommand(Cmd::Write, Param::ModeByte.WriteData(QByteArray::number(Param::kModeLinked)), reply) ==
         LW_OK;
}

}  // namespace

void TConnectionPage::CheckLinkClick(QObject* sender) {
  const TShellState& shell = Shell();
  const bool byButton = sender != nullptr && sender == CheckLink;
  // Only the button itself shows the port error box.
  const auto portFailure = [&] {
    if (byButton) ShowBox(LinkPortErrorBoxText(shell.ExchangeResult), kErrorTitle, TBoxIcon::Error);
  };

  station_.SetPanel(1, QStringLiteral("Идёт обмен"));
  station_.SetPanel(2, QStringLiteral("Проверка связи"));
  // A worker may still hold the port when it asks for the check.
  if (!sender) EX_CloseCOM(shell.ComHandle);

  switch (Identity(PortName())) {
    case TIdentity::Ours:
      station_.SetLinkUp(true);
      if (!WriteLinkedMode())
        portFailure();
      else if (sender)
        ShowBox(QStringLiteral("Связь с прибором установлена"), kInformationTitle, TBoxIcon::Information);
      break;
    case TIdentity::NoAnswer:
      station_.SetLinkUp(false);
      if (sender) ShowBox(LinkWarningBoxText(shell.ExchangeResult), kWarningTitle, TBoxIcon::Warning);
      break;
    case TIdentity::OtherModel:
      station_.SetLinkUp(false);
      if (sender)
        ShowBox(QStringLiteral("Ответивший прибор не является ВКС-4250"), kWarningTitle, TBoxIcon::Warning);
      break;
    case TIdentity::Unreachable:
      // No instrument can be reached through a port that cannot be used.
      station_.SetLinkUp(false);
      portFailure();
      break;
    case TIdentity::Failed:
      // Something answered: the link state stays as it was.
      portFailure();
      break;
  }

  TWorker::Synchronize([this] { Progress->setValue(Progress->maximum()); });
  station_.SetPanel(1, QStringLiteral("Нет обмена"));
  station_.SetPanel(2, QString());
  EX_CloseCOM(shell.ComHandle);
}
