// SPDX-License-Identifier: MIT
// Registered messages of the Windows session, posted to a caller's window
// or, for the broadcast handle, to every top-level window.
#include <windows.h>
#undef RegisterWindowMessage  // the library's own name, not the A/W macro

#include "messages.h"

namespace linkwire::os {

uint32_t RegisterWindowMessage(const char* name) {
  return ::RegisterWindowMessageA(name ? name : "");
}

void PostSystemMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
  // 0xFFFF is HWND_BROADCAST. A window that is gone just misses the message,
  // as the poster does not wait on anyone.
  PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), message, wParam,
               static_cast<LPARAM>(lParam));
}

}  // namespace linkwire::os
