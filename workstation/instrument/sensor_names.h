// The names the measurement and archive pages give to what the instrument
// stores for a channel: its sensor code (0..19) and its sensor class (0..3).
#pragma once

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
