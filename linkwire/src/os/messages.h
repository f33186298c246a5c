// SPDX-License-Identifier: MIT
// Registered window messages. A message id is derived from its name, so the
// same name gives the same id in every process (on Windows the session's
// own registered message). Posting reaches receivers registered in this
// process: a receiver's id stands for a window handle, and the broadcast
// handle 0xFFFF reaches all of them. A handle that is no receiver's, and
// the broadcast, go on to the system's windows where there are any
// (messages_win32.cpp; on Linux nowhere else).
#pragma once

#include <cstdint>
#include <functional>

namespace linkwire::os {

uint32_t RegisterWindowMessage(const char* name);

using MessageReceiver = std::function<void(uint32_t message, uint32_t wParam, uint32_t lParam)>;

// Registers a receiver and returns its window handle (never 0 or 0xFFFF).
uint32_t AddMessageReceiver(MessageReceiver receiver);
void RemoveMessageReceiver(uint32_t window);

// Delivers the message to the receiver (or all receivers for 0xFFFF).
// Receivers run in the posting thread; like a posted message, the poster
// must not wait on them, so a receiver only records or queues the message.
// The registry belongs to the copy of the library that posts: a program that
// embeds the static core registers its receivers with that copy.
void PostWindowMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);

// Posts to a window of the system without waiting (messages_linux.cpp,
// messages_win32.cpp).
void PostSystemMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);

}  // namespace linkwire::os
