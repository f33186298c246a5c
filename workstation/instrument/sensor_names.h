// SPDX-License-Identifier: GPL-3.0-or-later
// The names the measurement and archive pages give to what the instrument
// stores for a channel: its sensor code (0..19) and its sensor class (0..3).
#pragma once

#include <QByteArray>
#include <QString>

namespace SensorNames {
inline constexpr int kCount = 20;
// The name of a sensor code; empty outside 0..19.
QString Name(int code);
}  // namespace SensorNames

namespace UnitNames {
inline constexpr int kCount = 4;
// The unit of a sensor class ("мВ", "Ом", "°C", "°C"); empty outside 0..3.
QString Name(int sensorClass);
}  // namespace UnitNames

// A channel's sensor code or sensor class as the instrument answers it (a
// byte parameter), taken as an index of the tables above: a whole number of
// one to three digits within the table. Empty when it is one (the index
// lands in `value`), else why the answer cannot name a sensor or a unit:
// kBadAnswerFormat when it is no such number, "Неизвестный тип датчика" or
// "Неверная единица измерения" when the table has no such entry.
QString SensorCodeAnswer(const QByteArray& answer, int* code);
QString SensorClassAnswer(const QByteArray& answer, int* sensorClass);
