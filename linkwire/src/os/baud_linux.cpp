// SPDX-License-Identifier: MIT
// Baud rates. Standard rates go through termios; a rate without a standard
// termios speed (9650, say) is set exactly with termios2 and BOTHER where the
// driver takes it, and otherwise to the nearest standard speed. This file
// includes the kernel's termbits and so cannot include <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdlib>

#include "serial.h"

namespace linkwire::os {
namespace {

struct Speed {
  uint32_t rate;
  unsigned code;
};
constexpr std::array<Speed, 19> kSpeeds = {{{50, B50},       {75, B75},       {110, B110},
                                            {134, B134},     {150, B150},     {200, B200},
                                            {300, B300},     {600, B600},     {1200, B1200},
                                            {1800, B1800},   {2400, B2400},   {4800, B4800},
                                            {9600, B9600},   {19200, B19200}, {38400, B38400},
                                            {57600, B57600}, {115200, B115200}, {230400, B230400},
                                            {460800, B460800}}};

Speed Nearest(uint32_t rate) {
  Speed best = kSpeeds[0];
  for (const auto& s : kSpeeds)
    if (std::labs(static_cast<long>(s.rate) - static_cast<long>(rate)) <
        std::labs(static_cast<long>(best.rate) - static_cast<long>(rate)))
      best = s;
  return best;
}

void SetCode(termios2& t, unsigned code, uint32_t rate) {
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = rate;
  t.c_ospeed = rate;
}

}  // namespace

bool SetBaud(PortHandle handle, uint32_t baudRate, bool* exact) {
  const int fd = static_cast<int>(handle);
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  const Speed nearest = Nearest(baudRate);
  if (nearest.rate == baudRate) {
    SetCode(t, nearest.code, baudRate);
    if (exact) *exact = true;
    return ioctl(fd, TCSETS2, &t) == 0;
  }
  termios2 other = t;
  SetCode(other, BOTHER, baudRate);
  if (ioctl(fd, TCSETS2, &other) == 0) {
    // Some drivers accept BOTHER but round it; read back what they kept.
    termios2 back{};
    if (exact) *exact = ioctl(fd, TCGETS2, &back) == 0 && back.c_ospeed == baudRate;
    return true;
  }
  SetCode(t, nearest.code, nearest.rate);
  if (exact) *exact = false;
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace linkwire::os
