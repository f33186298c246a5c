// PLACEHOLDER: the page "   Градуировка   "; filled by its subsystem.
#pragma once

#include <QWidget>
#include <vector>

class TMainWindow;
class TTabSet;

class TCalibrationPage : public QWidget {
  Q_OBJECT

 public:
  explicit TCalibrationPage(TMainWindow* window, QWidget* parent = nullptr);

  TTabSet* CMeasurementTabs1 = nullptr;
  TTabSet* CMeasurementTabs2 = nullptr;
  // CMRead, CMWrite, CMSampleValue, CMMeasuredValue of each channel: they
  // unlock only while their channel has a tab selected.
  std::vector<QWidget*> Channel1Controls;
  std::vector<QWidget*> Channel2Controls;
};
