// SPDX-License-Identifier: GPL-3.0-or-later
// A command-line program's stop asked for from outside, turned into a flag
// that the program looks at when it can stop cleanly, instead of the
// system's ending it at once. On Linux: SIGINT (Ctrl+C) and SIGTERM (the
// service manager's stop); SIGPIPE is ignored, so that a broken pipe on
// standard output is a write failure. On Windows: Ctrl+C, Ctrl+Break and
// closing the console window, logging off or shutting down.
#pragma once

namespace StopSignals {

// Installs the handlers; call once, before anything that a stop should not
// cut short.
void Install();
// Whether a stop has been asked for.
bool Received();
// Waits until a stop is asked for, `ms` milliseconds at most; true when one
// has been (also before the call).
bool WaitFor(int ms);

}  // namespace StopSignals
