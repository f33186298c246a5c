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

int32_t Store(int32_t code) {
  Shell().ExchangeResult = code;
  return code;
}

}  // namespace

int32_t OpenPort(const QString& portName) {
  LW_HANDLE h = Shell().ComHandle;
  if (Store(EX_SetBaudRate(h, 9600)) != LW_OK) return Shell().ExchangeResult;
  if (Store(EX_SetTimeout(h, 1000)) != LW_OK) return Shell().ExchangeResult;
  return Store(EX_OpenCOM(h, ToCp1251(portName).constData()));
}

int32_t ExchangeCommand(uint8_t command, const QByteArray& data, QByteArray& answer) {
  LW_HANDLE h = Shell().ComHandle;
  TextBuffer work;
  TextBuffer reply;
  answer.clear();
  if (Store(EX_CreateRequestParcel(0, 1, command, data.constData(), &work.p)) != LW_OK)
    return Shell().ExchangeResult;
  if (Store(EX_TransmitParcel(h, work.p)) != LW_OK) return Shell().ExchangeResult;
  if (Store(EX_ReceiveParcel(h, &work.p)) != LW_OK) return Shell().ExchangeResult;
  uint8_t address = 0;
  if (Store(EX_AnalysisAnswerParcel(work.p, &address, &reply.p)) != LW_OK)
    return Shell().ExchangeResult;
  answer = reply.text();
  if (address != 1) return Store(kOtherDevice);
  return LW_OK;
}

uint8_t BcdToByte(uint8_t bcd) { return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F)); }

uint8_t ByteToBcd(uint8_t value) {
  value = static_cast<uint8_t>(value % 100);
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}
