// SPDX-License-Identifier: MIT
// Registered messages without a window system: ids derived from the names,
// and nothing posted beyond the receivers of this process.
#include "messages.h"

namespace linkwire::os {

uint32_t RegisterWindowMessage(const char* name) {
  // FNV-1a folded into the registered-message range 0xC000..0xFFFF.
  uint32_t h = 2166136261u;
  for (const char* p = name ? name : ""; *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 16777619u;
  }
  return 0xC000u + (h % 0x4000u);
}

void PostSystemMessage(uint32_t, uint32_t, uint32_t, uint32_t) {}

}  // namespace linkwire::os
