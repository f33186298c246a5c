// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange.h"

#include <atomic>

#include "shell_state.h"

namespace {

// The time-out is atomic because tests set it while OpenPort reads it on whichever thread opens
// the port.
std::atomic<uint16_t> answerTimeout{Line::kTimeoutMs};

}  // namespace

TShellState& Shell() {
  // One shell state serves the whole program. Its ComHandle is the port that all three routines
  // below use.
  static TShellState state;
  return state;
}

void SetAnswerTimeout(uint16_t ms) { answerTimeout = ms; }

uint16_t AnswerTimeout() { return answerTimeout; }

// The time-out is read at the moment of opening.
int32_t OpenPort(const QString& portName) { return Line::Open(Shell().ComHandle, portName, answerTimeout); }

int32_t ExchangeCommand(uint8_t command, const QByteArray& data, QByteArray& answer) {
  return Line::Exchange(Shell().ComHandle, command, data, answer);
}

int32_t Identify(QByteArray& model, Line::TIdentifyStep& step) {
  return Line::Identify(Shell().ComHandle, model, step);
}
