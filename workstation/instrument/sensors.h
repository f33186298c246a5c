// SPDX-License-Identifier: GPL-3.0-or-later
// The sensors a channel of the instrument can measure with. The instrument
// stores a sensor as its position in this list (the sensor code) and, beside
// it, the sensor class that the code implies.
#pragma once

#include <QString>
#include <QStringList>

namespace Sensors {

inline constexpr int kCount = 19;
// "пользовательский": defined by the user's polynomials (user sensor block).
inline constexpr int kUser = 16;
inline constexpr int kResistance = 17;
inline constexpr int kVoltage = 18;

// Classes: what the instrument measures and in which unit.
inline constexpr int kClassVoltage = 0;       // mV
inline constexpr int kClassResistance = 1;    // Ohm
inline constexpr int kClassRtd = 2;           // ТС, resistance thermometer
inline constexpr int kClassThermocouple = 3;  // ТП

// Types of a user sensor, as items of the type list.
inline constexpr int kUserTypeRtd = 0;           // "ТС"
inline constexpr int kUserTypeThermocouple = 1;  // "ТП"

// The 19 items in code order.
QStringList Names();
QString Name(int code);  // empty outside 0..18
// The user sensor type items, "ТС" and "ТП".
QStringList UserTypeNames();

// The class of a sensor code; the user sensor's class follows its type (any
// type other than ТС counts as ТП). -1 for a code outside 0..18.
int ClassOf(int code, int userType);
// The class byte of a user sensor type: 2 for ТС, 3 for ТП.
inline int UserClass(int userType) { return userType == kUserTypeRtd ? kClassRtd : kClassThermocouple; }

}  // namespace Sensors
