// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

volatile sig_atomic_t stopRequested = 0;
// The handler writes a byte here, so that a pause wakes at once.
int wakeRead = -1;
int wakeWrite = -1;

void OnSignal(int) {
  const int saved = errno;
  stopRequested = 1;
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

}  // namespace

namespace Interrupt {

void Install() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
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

bool Requested() { return stopRequested != 0; }

bool Pause(int ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!Requested()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return true;
    if (wakeRead < 0) {
      // No pipe: short naps, each ended early by the signal.
      ::usleep(static_cast<useconds_t>(std::min<long long>(left, 50) * 1000));
      continue;
    }
    pollfd p{wakeRead, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return false;
}

}  // namespace Interrupt
