// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupt.h"

#include "platform/interrupt_signals.h"

namespace Interrupt {

void Install() { StopSignals::Install(); }

bool Requested() { return StopSignals::Received(); }

// The header promises false once a stop is requested, so WaitFor's result is inverted.
bool Pause(int ms) { return !StopSignals::WaitFor(ms); }

}  // namespace Interrupt
