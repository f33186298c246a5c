#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a window test on a virtual X display with a small window manager, so
# that the test sees what an operator's desktop shows: frames, titles, the
# manager's placing of windows. The test itself waits until the manager has
# taken the display.
# Usage: with-window-manager.sh TEST [ARGS...]
set -eu
if [ -z "${WITH_WINDOW_MANAGER_DISPLAY:-}" ]; then
  WITH_WINDOW_MANAGER_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
kill "$manager" 2>/dev/null || true
wait "$manager" 2>/dev/null || true
exit "$status"
