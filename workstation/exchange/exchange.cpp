#include "exchange.h"

#include <vector>

#include "platform/cp1251.h"
#include "shell/shell_state.h"

namespace {

// Every text buffer handed to the library holds 65,535 bytes.
struct TextBuffer {
  std::vector<char> bytes = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = bytes.data();
  QByteArray text() const { return QByteArray(bytes.data()); }
};

}  // namespace

bool Stored(int32_t code) {
  Shell().ExchangeResult = code;
  return code == LW_OK;
}

int32_t OpenPort(const QString& portName) {
  LW_HANDLE h = Shell().ComHandle;
  if (Stored(EX_SetBaudRate(h, 9600)) && Stored(EX_SetTimeout(h, 1000)))
    Stored(EX_OpenCOM(h, ToCp1251(portName).constData()));
  return Shell().ExchangeResult;
}

int32_t ExchangeCommand(uint8_t command, const QByteArray& data, QByteArray& answer) {
  LW_HANDLE h = Shell().ComHandle;
  TextBuffer work;
  TextBuffer reply;
  answer.clear();
  uint8_t address = 0;
  if (!Stored(EX_CreateRequestParcel(0, 1, command, data.constData(), &work.p)) ||
      !Stored(EX_TransmitParcel(h, work.p)) || !Stored(EX_ReceiveParcel(h, &work.p)) ||
      !Stored(EX_AnalysisAnswerParcel(work.p, &address, &reply.p)))
    return Shell().ExchangeResult;
  answer = reply.text();
  if (address != 1) Stored(kOtherDevice);
  return Shell().ExchangeResult;
}

int32_t Identify(QByteArray& model, TIdentifyStep& step) {
  LW_HANDLE h = Shell().ComHandle;
  TextBuffer work;
  TextBuffer reply;
  model.clear();
  uint8_t address = 0;
  if (!Stored(EX_CreateRequestParcel(0, 1, 0, "", &work.p)) || !Stored(EX_TransmitParcel(h, work.p)))
    step = TIdentifyStep::Request;
  else if (!Stored(EX_ReceiveParcel(h, &work.p)))
    step = TIdentifyStep::NoAnswer;
  else if (!Stored(EX_AnalysisAnswerParcel(work.p, &address, &reply.p)))
    step = TIdentifyStep::Answer;
  else
    step = TIdentifyStep::Done;
  if (step == TIdentifyStep::Done) model = reply.text();
  return Shell().ExchangeResult;
}

uint8_t BcdToByte(uint8_t bcd) { return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F)); }

uint8_t ByteToBcd(uint8_t value) {
  value = static_cast<uint8_t>(value % 100);
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}
