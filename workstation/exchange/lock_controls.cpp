#include "lock_controls.h"

#include <QWidget>
#include <algorithm>

const std::vector<QString>& TExchangeControls::Order() {
  static const std::vector<QString> order = {
      "StartSearch", "StopSearch", "CheckLink",
      "ReadDT", "WriteDT", "WriteSystemDT",
      "ReadConf", "WriteConf", "SetDefaultConfiguration",
      "ReadChannalConf", "WriteChannalConf", "SetDefaultChannalConfiguration",
      "ReadUserObjects", "WriteUserObjects", "SetDefaultUserObjects",
      "ReadArchive", "ClearArchive", "ExcelArchive", "MakeGraph",
      "StartMeasurement",
      "CMRead1", "CMWrite1", "CMSampleValue1", "CMMeasuredValue1",
      "CMRead2", "CMWrite2", "CMSampleValue2", "CMMeasuredValue2",
      "ACh1T1Read", "ACh1T1Write", "ACh1T2Read", "ACh1T2Write", "ACh1Def",
      "ACh2T1Read", "ACh2T1Write", "ACh2T2Read", "ACh2T2Write", "ACh2Def",
  };
  return order;
}

void TExchangeControls::Add(QWidget* control, std::function<bool()> mayEnable) {
  controls_.push_back({control, std::move(mayEnable)});
}

void TExchangeControls::Seal() {
  const auto& order = Order();
  const auto rank = [&order](const TControl& c) {
    return std::find(order.begin(), order.end(), c.control->objectName()) - order.begin();
  };
  for (const QString& name : order) {
    if (std::none_of(controls_.begin(), controls_.end(),
                     [&name](const TControl& c) { return c.control->objectName() == name; }))
      qFatal("exchange control %s is missing", qPrintable(name));
  }
  if (controls_.size() != order.size()) qFatal("an exchange control is added twice or is none of the 38");
  std::stable_sort(controls_.begin(), controls_.end(),
                   [&rank](const TControl& a, const TControl& b) { return rank(a) < rank(b); });
}

void TExchangeControls::Lock() {
  for (const TControl& c : controls_) c.control->setEnabled(false);
}

void TExchangeControls::Unlock() {
  for (const TControl& c : controls_) c.control->setEnabled(!c.mayEnable || c.mayEnable());
}

std::vector<QWidget*> TExchangeControls::Controls() const {
  std::vector<QWidget*> controls;
  for (const TControl& c : controls_) controls.push_back(c.control);
  return controls;
}
