// SPDX-License-Identifier: GPL-3.0-or-later
// The link check: does a ВКС-4250 answer on the chosen port? Its outcome is
// the link state (shown in status panel 0) and ExchangeResult; the sender
// decides which boxes appear (none without a sender). A session of its own
// kind: no check before it, its own port error box and none after it.
#include <QProgressBar>
#include <QPushButton>

#include "boxes.h"
#include "connection_page.h"
#include "exchange_session.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "shell_state.h"
#include "station.h"

namespace {

// Unreachable: the port did not open or took no request (missing, taken
// by another program, its adapter gone); Failed: an answer came that could
// not be read.
enum class TIdentity { Ours, NoAnswer, OtherModel, Unreachable, Failed };

// Opens the port and asks who answers at address 1 (the address is not
// compared).
TIdentity Identity(TExchangeSession& x, const QString& port) {
  if (!x.OpenPort(port)) return TIdentity::Unreachable;
  QByteArray model;
  Line::TIdentifyStep step = Line::TIdentifyStep::Done;
  x.Identify(model, step);
  if (step == Line::TIdentifyStep::NoAnswer) return TIdentity::NoAnswer;
  if (step == Line::TIdentifyStep::Request) return TIdentity::Unreachable;
  if (step != Line::TIdentifyStep::Done) return TIdentity::Failed;
  return model == kModelCode ? TIdentity::Ours : TIdentity::OtherModel;
}

// The mode byte tells the instrument that a computer is linked; only the
// line can fail it.
bool WriteLinkedMode(TExchangeSession& x) {
  return x.Send(Cmd::Write, Param::ModeByte.WriteData(QByteArray::number(Param::kModeLinked)));
}

}  // namespace

void TConnectionPage::CheckLinkClick(QObject* sender) {
  TExchangeSession x(station_, {QStringLiteral("Проверка связи"), QStringLiteral("Идёт обмен"), false, {}, {},
                                [this] { Progress->setValue(Progress->maximum()); },
                                TExchangeSession::TMode::LinkCheck});
  // A worker may still hold the port when it asks for the check.
  if (!sender) EX_CloseCOM(Shell().ComHandle);

  switch (Identity(x, PortName())) {
    case TIdentity::Ours:
      station_.SetLinkUp(true);
      if (WriteLinkedMode(x) && sender)
        ShowBox(QStringLiteral("Связь с прибором установлена"), kInformationTitle, TBoxIcon::Information);
      break;
    case TIdentity::NoAnswer:
      station_.SetLinkUp(false);
      if (sender) ShowBox(LinkWarningBoxText(x.Result()), kWarningTitle, TBoxIcon::Warning);
      break;
    case TIdentity::OtherModel:
      station_.SetLinkUp(false);
      if (sender)
        ShowBox(QStringLiteral("Ответивший прибор не является ВКС-4250"), kWarningTitle, TBoxIcon::Warning);
      break;
    case TIdentity::Unreachable:
      // No instrument can be reached through a port that cannot be used.
      station_.SetLinkUp(false);
      x.PortFailure();
      break;
    case TIdentity::Failed:
      // Something answered: the link state stays as it was.
      x.PortFailure();
      break;
  }
  // Only the button itself shows the port error box.
  if (sender == nullptr || sender != CheckLink) x.Dismiss();
}
