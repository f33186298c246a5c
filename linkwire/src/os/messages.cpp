// SPDX-License-Identifier: MIT
#include "messages.h"

#include <map>
#include <mutex>
#include <vector>

namespace linkwire::os {
namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::map<uint32_t, MessageReceiver>& Receivers() {
  static std::map<uint32_t, MessageReceiver> r;
  return r;
}
uint32_t nextWindow = 0x10000;

}  // namespace

uint32_t RegisterWindowMessage(const char* name) {
  // FNV-1a folded into the registered-message range 0xC000..0xFFFF.
  uint32_t h = 2166136261u;
  for (const char* p = name ? name : ""; *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 16777619u;
  }
  return 0xC000u + (h % 0x4000u);
}

uint32_t AddMessageReceiver(MessageReceiver receiver) {
  std::lock_guard lock(Mutex());
  const uint32_t window = nextWindow++;
  Receivers()[window] = std::move(receiver);
  return window;
}

void RemoveMessageReceiver(uint32_t window) {
  std::lock_guard lock(Mutex());
  Receivers().erase(window);
}

void PostWindowMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
  std::vector<MessageReceiver> targets;
  {
    std::lock_guard lock(Mutex());
    for (const auto& [id, r] : Receivers())
      if (window == 0xFFFFu || window == id) targets.push_back(r);
  }
  for (const auto& r : targets) r(message, wParam, lParam);
}

}  // namespace linkwire::os
