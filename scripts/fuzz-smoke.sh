#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzzers with clang and runs each for a short while: the parcel
# codec, the INI reader, the parsers of the instrument's answers. A crash
# stops the script with the fuzzer's report (and the input that caused it).
# Usage: scripts/fuzz-smoke.sh [seconds each]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
source scripts/fuzz-build.sh
for name in "${fuzzers[@]}"; do
  echo "-- $name: ${seconds} s"
  run_fuzzer "$name" -max_total_time="$seconds"
done
