// SPDX-License-Identifier: GPL-3.0-or-later
// What a channel page holds, as text, so that a test can compare a page
// before and after an operation.
#pragma once

#include <QComboBox>
#include <QStringList>

#include "channel_controls.h"
#include "config/channel_editor.h"
#include "config/coefficient_grid.h"
#include "platform/spin_edit.h"

// A coefficient table as "key=value" rows.
inline QStringList Rows(const TCoefficientGrid* grid) {
  QStringList rows;
  for (int row = 0; row < grid->Rows(); ++row)
    rows << QStringLiteral("%1=%2").arg(grid->Key(row)).arg(grid->Value(row));
  return rows;
}

// The sensor, its type, every number field and both coefficient tables.
inline QStringList EditorFields(const TChannelEditor* e) {
  QStringList s;
  s << QString::number(Field<QComboBox>(e, "Channal#Sensor")->currentIndex())
    << QString::number(Field<QComboBox>(e, "UserSensorType#")->currentIndex());
  for (const char* name : {"Channal#SensorNumber", "Channal#Precision", "Channal#Averaging", "UserSensorR0#",
                           "UserDirectPolinomialPower#", "UserDirectRangeLeft#", "UserDirectRangeRight#",
                           "UserInversePolinomialPower#", "UserInverseRangeLeft#", "UserInverseRangeRight#"})
    s << Field<TSpinEdit>(e, name)->text();
  s << Rows(Field<TCoefficientGrid>(e, "UserDirectPolinomialCoefficients#"))
    << Rows(Field<TCoefficientGrid>(e, "UserInversePolinomialCoefficients#"));
  return s;
}
