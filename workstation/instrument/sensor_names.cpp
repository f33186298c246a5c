// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensor_names.h"

#include <array>

#include "error_texts.h"

namespace {

// Indexed by the sensor code the instrument stores, with twenty entries for codes 0..19.
const std::array<const char*, SensorNames::kCount> kSensors = {
    "50М (1,428)", "50М (1,426)", "100М (1,428)", "100М (1,426)", "50П (Рус)",
    "100П (Рус)",  "Pt100 IEC(385)", "ТХА K",     "ТЖК J",        "ТХК L",
    "ТПП S",       "ТПР B",       "ТВР A1",       "ТМК T",        "ТНН N",
    "ТНН N1",      "пользовательский датчик", "Сопротивление", "Напряжение", "не подключен",
};

// Classes 2 and 3 are the two kinds of temperature sensor.
const std::array<const char*, UnitNames::kCount> kUnits = {"мВ", "Ом", "°C", "°C"};

// At most three characters, every one a decimal digit, so index stays within 0..999 and cannot
// overflow; leading zeros pass, and "007" is 7. value is written only on success and is left
// untouched when either error text is returned.
QString IndexAnswer(const QByteArray& answer, int count, const QString& beyond, int* value) {
  if (answer.isEmpty() || answer.size() > 3) return kBadAnswerFormat;
  int index = 0;
  for (const char c : answer) {
    if (c < '0' || c > '9') return kBadAnswerFormat;
    index = index * 10 + (c - '0');
  }
  // With twenty sensors, "19" is the last valid code and "20" returns the beyond text.
  if (index >= count) return beyond;
  *value = index;
  return {};
}

}  // namespace

QString SensorNames::Name(int code) {
  // The range check keeps code a valid index into kSensors.
  if (code < 0 || code >= kCount) return {};
  return QString::fromUtf8(kSensors[static_cast<std::size_t>(code)]);
}

QString UnitNames::Name(int sensorClass) {
  if (sensorClass < 0 || sensorClass >= kCount) return {};
  return QString::fromUtf8(kUnits[static_cast<std::size_t>(sensorClass)]);
}

QString SensorCodeAnswer(const QByteArray& answer, int* code) {
  return IndexAnswer(answer, SensorNames::kCount, QStringLiteral("Неизвестный тип датчика"), code);
}

QString SensorClassAnswer(const QByteArray& answer, int* sensorClass) {
  return IndexAnswer(answer, UnitNames::kCount, QStringLiteral("Неверная единица измерения"), sensorClass);
}
