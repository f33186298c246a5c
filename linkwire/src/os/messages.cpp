// SPDX-License-Identifier: MIT
#include "messages.h"

#include <map>
#include <mutex>
#include <vector>

namespace linkwire::os {
namespace {

// Function-local statics are built on first use, so they exist even when called during static
// initialization.
std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::map<uint32_t, MessageReceiver>& Receivers() {
  static std::map<uint32_t, MessageReceiver> r;
  return r;
}
// Starting above 0xFFFF keeps ids clear of 0 and the broadcast handle; it changes only under the
// mutex.
uint32_t nextWindow = 0x10000;

}  // namespace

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
  constexpr uint32_t kBroadcast = 0xFFFFu;
  // Receivers are copied under the lock and called after its release, so a receiver may add or
  // remove receivers without deadlock.
  std::vector<MessageReceiver> targets;
  {
    std::lock_guard lock(Mutex());
    for (const auto& [id, r] : Receivers())
      if (window == kBroadcast || window == id) targets.push_back(r);
  }
  for (const auto& r : targets) r(message, wParam, lParam);
  if (window == kBroadcast || targets.empty()) PostSystemMessage(window, message, wParam, lParam);
}

}  // namespace linkwire::os
