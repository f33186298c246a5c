#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up, starts the virtual ВКС-4250 on COM1 of a private ports
# directory and opens the workstation, which finds it there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display. Run the workstation in a virtual one:"
  echo "  xvfb-run -a -s '-screen 0 1280x900x24' bash scripts/run.sh"
  echo "or take pictures of every page: bash scripts/screenshots.sh"
  exit 1
fi
SIM_OPTIONS=" " source scripts/virtual-instrument.sh all
build/workstation/VKS4250ARM
