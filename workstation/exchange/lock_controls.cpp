// Locking the exchange controls keeps a second device operation from
// starting while one runs.
#include <algorithm>

#include "measure/tab_set.h"
#include "platform/worker.h"
#include "shell/main_window.h"

void TMainWindow::LockControls() {
  TWorker::Synchronize([this] {
    for (QWidget* w : exchangeControls_) w->setEnabled(false);
  });
}

void TMainWindow::UnlockControls() {
  TWorker::Synchronize([this] {
    // The calibration controls of a channel come back only while one of its
    // tabs is selected.
    for (QWidget* w : exchangeControls_) {
      bool enable = true;
      if (std::find(calibration1_.begin(), calibration1_.end(), w) != calibration1_.end())
        enable = CMeasurementTabs1->TabIndex() != -1;
      if (std::find(calibration2_.begin(), calibration2_.end(), w) != calibration2_.end())
        enable = CMeasurementTabs2->TabIndex() != -1;
      w->setEnabled(enable);
    }
  });
}
