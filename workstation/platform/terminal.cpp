// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal.h"

#ifdef _WIN32
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING  // older SDK headers
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <unistd.h>
#endif

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // A redirected standard error is no console, so GetConsoleMode fails and it is reported as no
  // terminal.
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  // True when escape processing is already on, or when switching it on now succeeds.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  // isatty returns 1 only for a terminal.
  return ::isatty(STDERR_FILENO) == 1;
#endif
}
