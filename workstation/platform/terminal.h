// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a command-line program's standard error is a terminal that a line
// can be redrawn on in place ("\r" and the escape sequence that clears the
// rest of the line), rather than a file or a pipe.
#pragma once

// True for a terminal. On Windows, a console that takes the escape
// sequences, which are turned on here (Windows 10 and later); false for an
// older console, where they would show as text.
bool StandardErrorIsTerminal();
