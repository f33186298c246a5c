// TSearchingThread: tries every port of a range for a VKS-4250 at address 1.
#pragma once

#include "platform/worker.h"

class TMainWindow;

class TSearchingThread : public TWorker {
 public:
  explicit TSearchingThread(TMainWindow* window) : window_(window) {}

 protected:
  void Execute() override;

 private:
  TMainWindow* window_;
};
