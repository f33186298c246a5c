#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each fuzzer for N minutes, keeping what it learns in fuzz/corpus/<name>
# (commit the corpus when it has grown). A crash found stops the script with
# the input that caused it: make it a test.
# Usage: scripts/fuzz-long.sh N   (minutes each)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:?minutes for each fuzzer}"
source scripts/fuzz-build.sh
for name in "${fuzzers[@]}"; do
  echo "-- $name: ${minutes} min"
  run_fuzzer "$name" -max_total_time="$((minutes * 60))" -jobs=1
done
