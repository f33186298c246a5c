// SPDX-License-Identifier: MIT
// Baud rates. The DCB takes any rate; a driver that refuses one without a
// standard speed (9650, say) gets the nearest standard speed instead.
#include <windows.h>

#include <array>
#include <cstdlib>

#include "serial.h"

namespace linkwire::os {
namespace {

constexpr std::array<uint32_t, 15> kSpeeds = {
    CBR_110,   CBR_300,   CBR_600,   CBR_1200,  CBR_2400,   CBR_4800,   CBR_9600,  CBR_14400,
    CBR_19200, CBR_38400, CBR_56000, CBR_57600, CBR_115200, CBR_128000, CBR_256000};

uint32_t Nearest(uint32_t rate) {
  uint32_t best = kSpeeds[0];
  for (const uint32_t s : kSpeeds)
    if (std::labs(static_cast<long>(s) - static_cast<long>(rate)) <
        std::labs(static_cast<long>(best) - static_cast<long>(rate)))
      best = s;
  return best;
}

bool SetRate(HANDLE file, uint32_t rate) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(file, &dcb)) return false;
  dcb.BaudRate = rate;
  return SetCommState(file, &dcb) != 0;
}

}  // namespace

bool SetBaud(PortHandle handle, uint32_t baudRate, bool* exact) {
  const HANDLE file = PortFile(handle);
  if (SetRate(file, baudRate)) {
    // Some drivers accept a rate but round it; read back what they kept.
    DCB back{};
    back.DCBlength = sizeof back;
    if (exact) *exact = GetCommState(file, &back) && back.BaudRate == baudRate;
    return true;
  }
  const uint32_t nearest = Nearest(baudRate);
  if (exact) *exact = false;
  return nearest != baudRate && SetRate(file, nearest);
}

}  // namespace linkwire::os
