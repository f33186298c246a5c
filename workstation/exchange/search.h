// TSearchingThread: tries every port of a range for a ВКС-4250 at address
// 1 and lists the ports where one answers. Not a session of its own: it
// opens and closes each port of the range, rechecks no link and leaves the
// link state alone.
#pragma once

#include "platform/worker.h"

class TConnectionPage;
class TStation;

class TSearchingThread : public TWorker {
 public:
  TSearchingThread(TStation& station, TConnectionPage* page) : station_(station), page_(page) {}

 protected:
  void Execute() override;

 private:
  // The positions from `first` to `last` (either way); false after a
  // failure that ends the search with the port error box.
  bool Visit(int first, int last, const QStringList& names, int& found);
  void Gauge(int value);

  TStation& station_;
  TConnectionPage* page_;
};
