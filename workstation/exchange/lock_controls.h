// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange controls: the controls that start or take part in a device
// operation, disabled while one runs so that a second cannot start. Each
// page gives its own in its order, each with the rule that decides whether
// unlocking enables it (the calibration controls of a channel come back only
// while one of its tabs is selected); the shell adds the pages in the one
// fixed order of locking, whatever the order in which they were built.
#pragma once

#include <functional>
#include <vector>

class QWidget;

struct TExchangeControl {
  QWidget* control = nullptr;
  std::function<bool()> mayEnable;  // none: unlocking always enables it
};
using TExchangeControlList = std::vector<TExchangeControl>;

class TExchangeControls {
 public:
  // Appends a page's controls; the shell calls it for every page, in the
  // order of locking.
  void Add(const TExchangeControlList& controls);

  // User-interface thread.
  void Lock();
  void Unlock();

  // The controls in the order of locking.
  std::vector<QWidget*> Controls() const;

 private:
  TExchangeControlList controls_;
};
