// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupt_signals.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from now to `deadline`, 0 when it has passed.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

#ifdef _WIN32

// Written by the console's handler thread, read by the program's threads.
std::atomic<bool> stopReceived{false};
// Set with the flag, so that a wait ends at once (manual reset: it stays
// set, as the flag does).
HANDLE wake = nullptr;

// Closing the console, logging off and shutting down end the process as soon
// as the handler returns; holding the handler gives the program the time the
// system allows (a few seconds) to stop on its own. Written with care but not
// run on Windows yet.
constexpr DWORD kEndingHoldMs = 30'000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopReceived = true;
      if (wake != nullptr) SetEvent(wake);
      if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(kEndingHoldMs);
      return TRUE;
    default:
      return FALSE;
  }
}

#else

// Set by the signal handler: only what is safe in a handler is done there.
volatile sig_atomic_t stopReceived = 0;
// The handler writes a byte here, so that a wait ends at once.
int wakeRead = -1;
int wakeWrite = -1;

void OnSignal(int) {
  const int saved = errno;
  stopReceived = 1;
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

#endif

}  // namespace

namespace StopSignals {

#ifdef _WIN32

void Install() {
  if (wake == nullptr) wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Received() { return stopReceived; }

bool WaitFor(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!Received()) {
    const int left = MsUntil(deadline);
    if (left <= 0) return false;
    // Without the event: short naps, each ended early by the flag.
    if (wake == nullptr)
      Sleep(static_cast<DWORD>(std::min(left, 50)));
    else
      WaitForSingleObject(wake, static_cast<DWORD>(left));
  }
  return true;
}

#else

void Install() {
  int fds[2];
  if (wakeRead < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Writes of the output go on after the handler.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool Received() { return stopReceived != 0; }

bool WaitFor(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!Received()) {
    const int left = MsUntil(deadline);
    if (left <= 0) return false;
    if (wakeRead < 0) {
      // No pipe: short naps, each ended early by the signal.
      ::usleep(static_cast<useconds_t>(std::min(left, 50) * 1000));
      continue;
    }
    pollfd p{wakeRead, POLLIN, 0};
    ::poll(&p, 1, left);
  }
  return true;
}

#endif

}  // namespace StopSignals
