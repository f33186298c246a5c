// SPDX-License-Identifier: GPL-3.0-or-later
#include "lock_controls.h"

#include <QWidget>

void TExchangeControls::Add(const TExchangeControlList& controls) {
  controls_.insert(controls_.end(), controls.begin(), controls.end());
}

void TExchangeControls::Lock() {
  // Also disables the controls whose rule would say no, so Unlock decides each one afresh.
  for (const TExchangeControl& c : controls_) c.control->setEnabled(false);
}

void TExchangeControls::Unlock() {
  // A control with a rule is enabled only if that rule returns true at the moment of unlocking. It
  // is asked again on every Unlock.
  for (const TExchangeControl& c : controls_) c.control->setEnabled(!c.mayEnable || c.mayEnable());
}

std::vector<QWidget*> TExchangeControls::Controls() const {
  std::vector<QWidget*> controls;
  controls.reserve(controls_.size());
  for (const TExchangeControl& c : controls_) controls.push_back(c.control);
  return controls;
}
