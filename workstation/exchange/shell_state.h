// SPDX-License-Identifier: GPL-3.0-or-later
// State shared by the whole program for one run: the shell's folders and
// project, the library's port object, where the archive reading stopped,
// and the five worker slots. Workers and the user-interface thread both
// touch the slots, hence atomics.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "linkwire.h"
#include "platform/worker.h"

struct TShellState {
  QString ProgramDir;
  QString LastDir;
  QString ProjectFileName;
  std::atomic<bool> ProjectModified{false};
  LW_HANDLE ComHandle = nullptr;
  // The last archive record read in this run (1 at start-up).
  std::atomic<uint16_t> ArchiveResumeRecord{1};
  TWorkerSlot CurrentThread;
  TWorkerSlot ArchiveTableThread;
  TWorkerSlot SearchThread;
  TWorkerSlot ClearingThread;
  TWorkerSlot MeasuringThread;
};

TShellState& Shell();
