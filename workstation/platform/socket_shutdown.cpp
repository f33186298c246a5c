// SPDX-License-Identifier: GPL-3.0-or-later
#include "socket_shutdown.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

void ShutDownSocket(qintptr socket) {
#ifdef _WIN32
  // Written with care but not run on Windows yet: whether this ends a wait
  // in select() of another thread there is to be seen.
  ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
  ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}
