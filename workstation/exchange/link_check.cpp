// The link check: does a VKS-4250 answer on the chosen port? Its outcome
// lives in status panel 0 and in ExchangeResult; the sender decides which
// boxes appear (none without a sender).
#include <QProgressBar>
#include <QPushButton>

#include "boxes.h"
#include "error_texts.h"
#include "exchange.h"
#include "parameters.h"
#include "platform/worker.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"

void TMainWindow::CheckLinkClick(QObject* sender) {
  TShellState& shell = Shell();
  LW_HANDLE h = shell.ComHandle;
  const bool byButton = sender != nullptr && sender == CheckLink;

  SetPanel(1, QStringLiteral("Идёт обмен"));
  SetPanel(2, QStringLiteral("Проверка связи"));
  // A worker may still hold the port when it asks for the check.
  if (!sender) EX_CloseCOM(h);

  auto fail = [&] {
    if (byButton)
      ShowBox(LinkPortErrorBoxText(shell.ExchangeResult), kErrorTitle, TBoxIcon::Error);
  };
  [&] {
    if (OpenPort(PortName()) != LW_OK) return fail();
    QByteArray model;
    TIdentifyStep step = TIdentifyStep::Done;
    Identify(model, step);
    if (step == TIdentifyStep::NoAnswer) {
      SetPanel(0, QStringLiteral("Нет связи!"));
      if (sender)
        ShowBox(LinkWarningBoxText(shell.ExchangeResult), kWarningTitle, TBoxIcon::Warning);
      return;
    }
    if (step != TIdentifyStep::Done) return fail();
    if (model != kModelCode) {
      SetPanel(0, QStringLiteral("Нет связи!"));
      if (sender)
        ShowBox(QStringLiteral("Ответивший прибор не является ВКС-4250"), kWarningTitle,
                TBoxIcon::Warning);
      return;
    }
    SetPanel(0, QStringLiteral("Есть связь"));
    QByteArray reply;
    const QByteArray linked = Param::ModeByte.WriteData(QByteArray::number(Param::kModeLinked));
    if (ExchangeCommand(Cmd::Write, linked, reply) != LW_OK) return fail();
    if (sender)
      ShowBox(QStringLiteral("Связь с прибором установлена"), kInformationTitle,
              TBoxIcon::Information);
  }();

  TWorker::Synchronize([this] { Progress->setValue(Progress->maximum()); });
  SetPanel(1, QStringLiteral("Нет обмена"));
  SetPanel(2, QString());
  EX_CloseCOM(h);
}
