// The table `Measurements` as a model: three columns (row number, channel 1,
// channel 2) of texts, numbers lined up on the right where their digits
// compare.
#pragma once

#include "platform/string_grid_model.h"

class TMeasurementsModel : public TStringGridModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 3;

  explicit TMeasurementsModel(QObject* parent = nullptr)
      : TStringGridModel(kColumns, Qt::AlignRight | Qt::AlignVCenter, parent) {}
};
