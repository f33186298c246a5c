// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensors.h"

namespace Sensors {

namespace {

// A sensor's shown name together with the class byte its code implies.
struct TSensor {
  const char* name;
  int sensorClass;  // -1: by the user sensor's type
};

// The position is the sensor code, so kUser (16), kResistance (17) and kVoltage (18) must stay at
// these indices.
constexpr TSensor kSensors[kCount] = {
    {"50М (1,428)", kClassRtd},                // 0
    {"50М (1,426)", kClassRtd},                // 1
    {"100М (1,428)", kClassRtd},               // 2
    {"100М (1,426)", kClassRtd},               // 3
    {"50П (Рус)", kClassRtd},                  // 4
    {"100П (Рус)", kClassRtd},                 // 5
    {"Pt100 IEC(385)", kClassRtd},             // 6
    {"ТХА K", kClassThermocouple},             // 7
    {"ТЖК J", kClassThermocouple},             // 8
    {"ТХК L", kClassThermocouple},             // 9
    {"ТПП S", kClassThermocouple},             // 10
    {"ТПР B", kClassThermocouple},             // 11
    {"ТВР A1", kClassThermocouple},            // 12
    {"ТМК T", kClassThermocouple},             // 13
    {"ТНН N", kClassThermocouple},             // 14
    {"ТНН N1", kClassThermocouple},            // 15
    {"пользовательский", -1},                  // 16
    {"Сопротивление (Ом)", kClassResistance},  // 17
    {"Напряжение (мВ)", kClassVoltage},        // 18
};

}  // namespace

// Built in array order, so each item's index in the list is its sensor code.
QStringList Names() {
  QStringList names;
  for (const TSensor& s : kSensors) names << QString::fromUtf8(s.name);
  return names;
}

QString Name(int code) { return code >= 0 && code < kCount ? QString::fromUtf8(kSensors[code].name) : QString(); }

QStringList UserTypeNames() { return {QStringLiteral("ТС"), QStringLiteral("ТП")}; }

int ClassOf(int code, int userType) {
  if (code < 0 || code >= kCount) return -1;
  // The table's -1 for the user sensor is never returned, because code 16 asks UserClass instead.
  // Examples: ClassOf(16, 0) is 2, ClassOf(16, 5) is 3, ClassOf(7, 0) is 3 and ClassOf(19, 0) is
  // -1.
  return code == kUser ? UserClass(userType) : kSensors[code].sensorClass;
}

}  // namespace Sensors
