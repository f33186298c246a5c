// SPDX-License-Identifier: GPL-3.0-or-later
#include "le_float.h"

#include <cstdint>
#include <cstring>

float ReadLeFloat(const void* bytes) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  // The bytes are assembled by shifts, so b[0] is always least significant whatever the host's
  // byte order. memcpy then reinterprets the bits as a float.
  const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void WriteLeFloat(void* bytes, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  auto* b = static_cast<unsigned char*>(bytes);
  // Low byte first, the inverse of ReadLeFloat.
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>((bits >> (8 * k)) & 0xFF);
}
