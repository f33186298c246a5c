// The exchange controls: the 38 controls that start or take part in a device
// operation, disabled while one runs so that a second cannot start. Pages
// add their controls with the rule that decides whether unlocking enables
// each (the calibration controls of a channel come back only while one of
// its tabs is selected); locking and unlocking then treat them in one fixed
// order, whatever the order in which the pages were built.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

class TExchangeControls {
 public:
  void Add(QWidget* control, std::function<bool()> mayEnable = {});
  // Puts the controls into the order of locking; every one of the 38 must
  // have been added (a missing one is a fault of the program's build).
  void Seal();

  // User-interface thread.
  void Lock();
  void Unlock();

  // The controls in the order of locking.
  std::vector<QWidget*> Controls() const;
  // The names of the 38 controls in that order.
  static const std::vector<QString>& Order();

 private:
  struct TControl {
    QWidget* control;
    std::function<bool()> mayEnable;
  };
  std::vector<TControl> controls_;
};
