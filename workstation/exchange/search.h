// SPDX-License-Identifier: GPL-3.0-or-later
// TSearchingThread: tries every port of a range for a ВКС-4250 at address
// 1 and lists the ports where one answers. A session of the search's kind:
// it opens and closes each port of the range, rechecks no link and leaves
// the link state alone.
#pragma once

#include "worker_frame.h"

class TConnectionPage;
class TStation;

class TSearchingThread : public TExchangeWorker {
 public:
  TSearchingThread(TStation& station, TConnectionPage* page);

 protected:
  void OpeningStep() override;
  void FinishingStep() override;
  void ClosingStep() override;
  bool Sequence() override;

 private:
  // The positions from `first` to `last` (either way); false after a
  // failure that ends the search with the port error box.
  bool Visit(int first, int last, const QStringList& names, int& found);
  void Gauge(int value);

  TConnectionPage* page_;
};
