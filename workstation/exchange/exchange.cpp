#include "exchange.h"

#include <atomic>

#include "shell_state.h"

namespace {

std::atomic<uint16_t> answerTimeout{Line::kTimeoutMs};

}  // namespace

TShellState& Shell() {
  static TShellState state;
  return state;
}

bool Stored(int32_t code) {
  Shell().ExchangeResult = code;
  return code == LW_OK;
}

void SetAnswerTimeout(uint16_t ms) { answerTimeout = ms; }

uint16_t AnswerTimeout() { return answerTimeout; }

int32_t OpenPort(const QString& portName) {
  Stored(Line::Open(Shell().ComHandle, portName, answerTimeout));
  return Shell().ExchangeResult;
}

int32_t ExchangeCommand(uint8_t command, const QByteArray& data, QByteArray& answer) {
  Stored(Line::Exchange(Shell().ComHandle, command, data, answer));
  return Shell().ExchangeResult;
}

int32_t Identify(QByteArray& model, Line::TIdentifyStep& step) {
  Stored(Line::Identify(Shell().ComHandle, model, step));
  return Shell().ExchangeResult;
}
