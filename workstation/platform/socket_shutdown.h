// SPDX-License-Identifier: GPL-3.0-or-later
// Ending a network connection under another thread's wait: a socket shut
// in both directions ends a wait on it with the connection's end, while the
// socket itself stays open for its owner to close. A client library's
// connection (the PostgreSQL server's) is cut this way from the thread that
// gives up on it.
#pragma once

#include <QtGlobal>

// `socket`: the system's handle of a connected socket (a descriptor on
// Linux, a SOCKET on Windows).
void ShutDownSocket(qintptr socket);
