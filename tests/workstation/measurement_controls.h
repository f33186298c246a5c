// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement page's controls as its tests reach them, by object name;
// a test class derives from this and says which page it means.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "controls.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "platform/chart_view.h"

class TMeasurementControls {
 public:
  virtual ~TMeasurementControls() = default;

 protected:
  virtual TMeasurementPage* Page() = 0;

  TMeasurementsModel* Model() { return Control<TMeasurementsModel>(Page(), "MeasurementsModel"); }
  TChartView* Graph(int ch) { return Control<TChartView>(Page(), ch == 1 ? "MeasurementGraph1" : "MeasurementGraph2"); }
  QCheckBox* UseBox(int ch) { return Control<QCheckBox>(Page(), ch == 1 ? "MUseChannal1" : "MUseChannal2"); }
  QPushButton* Start() { return Control<QPushButton>(Page(), "StartMeasurement"); }
  QPushButton* Stop() { return Control<QPushButton>(Page(), "StopMeasurement"); }
  // A statistics field of a channel: "MAverage" and 1 for MAverage1.
  QLineEdit* Field(const char* name, int ch) {
    return Control<QLineEdit>(Page(), (QString::fromLatin1(name) + QString::number(ch)).toLatin1().constData());
  }
};
