// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C (SIGINT) and SIGTERM do not end the program at once: they ask the
// running command to stop at its next safe point (after the record or the
// row under way, the port of a search), so that the port is closed and the
// output completed; commands of a few exchanges (info, clock) just finish.
// The exchange library waits through the signal, so an exchange under way
// ends normally. A broken pipe on standard output is a write failure, not a
// signal that ends the program.
#pragma once

namespace Interrupt {

// Installs the handlers; call once, before the first exchange.
void Install();
// Whether a stop has been asked for.
bool Requested();
// Waits `ms` milliseconds, or less when a stop is asked for meanwhile.
// False when a stop has been asked for.
bool Pause(int ms);

}  // namespace Interrupt
