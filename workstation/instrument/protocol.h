// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's line as the program uses it, on the exchange library's
// exports alone: the port opened with fixed settings, one request and its
// answer with the generic instrument type (0) at address 1, the identify
// request, and the packed-decimal helpers of the clock. Nothing here keeps
// state or knows any window; the workstation records each result in its
// shared state, a command-line tool uses the codes directly.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "linkwire.h"

// The program's own code for an answer from another instrument address.
inline constexpr int32_t kOtherDevice = -101;

namespace Line {

// 9600 baud and an answer time-out of 1000 ms.
inline constexpr uint16_t kBaudRate = 9600;
inline constexpr uint16_t kTimeoutMs = 1000;

// Sets the rate and the time-out, then opens the port: the first failing
// step's code, or LW_OK.
int32_t Open(LW_HANDLE handle, const QString& portName, uint16_t timeoutMs = kTimeoutMs);

// One command to address 1; the answer data lands in `answer`. The first
// failing step's code (building, sending, receiving, analysing the answer),
// kOtherDevice when another address answered, else LW_OK.
int32_t Exchange(LW_HANDLE handle, uint8_t command, const QByteArray& data, QByteArray& answer);

// The identify request (command 0, address 1); the answering address is not
// compared. `step` tells which step failed: the request (building or
// sending), no answer (the receive), or the answer (its analysis).
enum class TIdentifyStep { Done, Request, NoAnswer, Answer };
int32_t Identify(LW_HANDLE handle, QByteArray& model, TIdentifyStep& step);

}  // namespace Line

// The items of a port list text as EX_SearchAvailableCOMPorts writes it,
// every name followed by ";" (text after the last ";", which the library
// never writes, becomes one more item). 254 and no items when `list` is
// missing, else 0.
int SplitList(const QString& text, QStringList* list);

uint8_t BcdToByte(uint8_t bcd);
// 0..99; larger values keep only their last two decimal digits.
uint8_t ByteToBcd(uint8_t value);
