// The program's exchange with the instrument: the port opened with the fixed
// settings (9600 baud, 1000 ms), one request and answer at a time with the
// generic instrument type at address 1, and the packed-decimal helpers.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The program's own code for an answer from another instrument address.
inline constexpr int32_t kOtherDevice = -101;

int32_t OpenPort(const QString& portName);
// One command; the answer data lands in `answer`. The port stays as it was.
int32_t ExchangeCommand(uint8_t command, const QByteArray& data, QByteArray& answer);

// Stores a library result in ExchangeResult, as every exchange step does;
// true for success.
bool Stored(int32_t code);

// The identify request (command 0, address 1) on the open port; the
// answering address is not compared. The result is the first failing step's
// and `step` tells which: the request (building or sending), no answer (the
// receive), or the answer (its analysis).
enum class TIdentifyStep { Done, Request, NoAnswer, Answer };
int32_t Identify(QByteArray& model, TIdentifyStep& step);

uint8_t BcdToByte(uint8_t bcd);
// 0..99; larger values keep only their last two decimal digits.
uint8_t ByteToBcd(uint8_t value);
