#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up, starts the virtual instrument on COM1 of a private
# ports directory and runs a short exchange session through the library.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-instrument.sh vks4250-session
build/simulator/vks4250-session COM1
