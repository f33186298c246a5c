#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and runs every test: the build with warnings on, the
# whole suite, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short fuzzing smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs="$(nproc)"
# Most tests wait on the line rather than the processor, so they run three
# to a core.
export QT_QPA_PLATFORM=offscreen

echo "== build (${SECONDS} s)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVKS_LLD=ON >/dev/null
ninja -C build -j "$jobs"
echo "== tests (${SECONDS} s)"
ctest --test-dir build --output-on-failure -j "$((jobs * 3))" --timeout 300

echo "== the history on a throw-away PostgreSQL server (${SECONDS} s)"
# pg_virtualenv (postgresql-common) makes a cluster for the one command,
# names it in the PG* variables and removes it afterwards.
pg_virtualenv -o fsync=off sh -c \
  'VKS_TEST_PG="dbname=$PGDATABASE" ctest --test-dir build --output-on-failure -R postgresql -j 6 --timeout 300'

echo "== the Debian package (${SECONDS} s)"
bash scripts/check-package.sh

echo "== tests under ASan+UBSan (${SECONDS} s)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVKS_SANITIZE=ON -DVKS_BENCH=OFF -DVKS_LLD=ON >/dev/null
ninja -C build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$((jobs * 3))" --timeout 900

echo "== fuzzing smoke (${SECONDS} s)"
bash scripts/fuzz-smoke.sh "${FUZZ_SECONDS:-20}"
echo "== all tests passed (${SECONDS} s)"
