// What a channel page holds, as text, so that a test can compare a page
// before and after an operation.
#pragma once

#include <QComboBox>
#include <QStringList>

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
  s << QString::number(e->ChannalSensor->currentIndex()) << QString::number(e->UserSensorType->currentIndex());
  for (const TSpinEdit* f : {e->ChannalSensorNumber, e->ChannalPrecision, e->ChannalAveraging, e->UserSensorR0,
                             e->UserDirectPolinomialPower, e->UserDirectRangeLeft, e->UserDirectRangeRight,
                             e->UserInversePolinomialPower, e->UserInverseRangeLeft, e->UserInverseRangeRight})
    s << f->text();
  s << Rows(e->UserDirectPolinomialCoefficients) << Rows(e->UserInversePolinomialCoefficients);
  return s;
}
