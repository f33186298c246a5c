#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and runs every test, each source compiled once for
# each purpose:
#  - the Debian packages, built as Debian builds them (the release programs
#    with hardening flags) and checked (lintian, contents, the link check
#    unpacked and installed);
#  - one build with warnings on, under AddressSanitizer and
#    UndefinedBehaviorSanitizer (tests and benchmarks), and the whole suite
#    on it, then the history's tests again on a throw-away PostgreSQL server;
#  - linkwire.dll built for 32-bit Windows and its tests run under Wine;
#  - a short fuzzing smoke run.
# Each step's time is printed as it starts, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -a step_names=() step_starts=()
step() {
  step_names+=("$1")
  step_starts+=("$SECONDS")
  echo "== $1 (${SECONDS} s)"
}
summary() {
  local i end
  echo "== step times"
  for i in "${!step_names[@]}"; do
    end=$SECONDS
    [ "$((i + 1))" -lt "${#step_names[@]}" ] && end="${step_starts[$((i + 1))]}"
    printf '  %5d s  %s\n' "$((end - step_starts[i]))" "${step_names[$i]}"
  done
  printf '  %5d s  in all\n' "$SECONDS"
}
trap summary EXIT

step "set-up"
bash scripts/install-deps.sh

jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

step "the Debian packages"
bash scripts/check-package.sh

step "build with warnings, under ASan+UBSan"
# Line tables are all a sanitizer's report needs: lighter debug information
# compiles and links faster.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVKS_SANITIZE=ON -DVKS_BENCH=ON -DVKS_LLD=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
ninja -C build-asan -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/platform/lsan-system.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

step "tests under ASan+UBSan"
# Most tests wait on the line rather than the processor, so they run three
# to a core.
ctest --test-dir build-asan --output-on-failure -j "$((jobs * 3))" --timeout 900

step "the history on a throw-away PostgreSQL server"
# pg_virtualenv (postgresql-common) makes a cluster for the one command,
# names it in the PG* variables and removes it afterwards.
pg_virtualenv -o fsync=off sh -c \
  'VKS_TEST_PG="dbname=$PGDATABASE" ctest --test-dir build-asan --output-on-failure -R postgresql -j 6 --timeout 900'

step "linkwire.dll under Wine"
# Root for its chroot and mounts.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO bash scripts/test-windows-dll.sh

step "fuzzing smoke"
bash scripts/fuzz-smoke.sh "${FUZZ_SECONDS:-20}"
echo "== all tests passed (${SECONDS} s)"
