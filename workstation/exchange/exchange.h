// SPDX-License-Identifier: GPL-3.0-or-later
// The program's exchange routines on the shared port object. They only
// return the library's result code; TExchangeSession keeps it as
// ExchangeResult, so that the next operation knows how the last one ended.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "instrument/protocol.h"

// The port with the fixed settings (9600 baud, the answer time-out).
int32_t OpenPort(const QString& portName);
// One command; the answer data lands in `answer`. The port stays as it was.
int32_t ExchangeCommand(uint8_t command, const QByteArray& data, QByteArray& answer);
// The identify request on the open port (Line::Identify).
int32_t Identify(QByteArray& model, Line::TIdentifyStep& step);

// The answer time-out of OpenPort, 1000 ms. Tests of faults shorten it so
// that a silent line costs less time; the program never changes it.
void SetAnswerTimeout(uint16_t ms);
uint16_t AnswerTimeout();
