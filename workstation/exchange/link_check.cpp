// The link check: does a VKS-4250 answer on the chosen port? Its outcome
// lives in status panel 0 and in ExchangeResult; the sender decides which
// boxes appear (none without a sender).
#include <QProgressBar>
#include <QPushButton>
#include <vector>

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
  std::vector<char> parcel(LW_TEXT_BUFFER_SIZE, '\0');
  std::vector<char> answer(LW_TEXT_BUFFER_SIZE, '\0');
  char* parcelText = parcel.data();
  char* answerText = answer.data();
  const bool byButton = sender != nullptr && sender == CheckLink;

  SetPanel(1, QStringLiteral("Идёт обмен"));
  SetPanel(2, QStringLiteral("Проверка связи"));
  // A worker may still hold the port when it asks for the check.
  if (!sender) EX_CloseCOM(h);

  auto fail = [&] {
    if (byButton)
      ShowBox(LinkPortErrorBoxText(shell.ExchangeResult), kErrorTitle, TBoxIcon::Error);
  };
  auto store = [&](int32_t code) {
    shell.ExchangeResult = code;
    return code == LW_OK;
  };

  [&] {
    if (OpenPort(PortName()) != LW_OK) return fail();
    if (!store(EX_CreateRequestParcel(0, 1, Cmd::Identify, "", &parcelText)) ||
        !store(EX_TransmitParcel(h, parcelText)))
      return fail();
    if (!store(EX_ReceiveParcel(h, &parcelText))) {
      SetPanel(0, QStringLiteral("Нет связи!"));
      if (sender)
        ShowBox(LinkWarningBoxText(shell.ExchangeResult), kWarningTitle, TBoxIcon::Warning);
      return;
    }
    uint8_t address = 0;
    // The answering address is not compared here.
    if (!store(EX_AnalysisAnswerParcel(parcelText, &address, &answerText))) return fail();
    if (QByteArray(answerText) != kModelCode) {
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
