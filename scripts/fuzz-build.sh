# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by fuzz-smoke.sh and fuzz-long.sh: builds the fuzzers with clang
# (libFuzzer, ASan and UBSan; the libraries without windows only) and
# defines run_fuzzer NAME [libFuzzer options...], which fuzzes from the
# seeds and the corpus in fuzz/corpus/NAME, for each NAME of `fuzzers`.
build=build-fuzz
fuzzers=(codec ini instrument)
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVKS_FUZZ=ON -DVKS_SANITIZE=ON -DVKS_BENCH=OFF \
  -DVKS_TESTS=OFF -DVKS_WORKSTATION=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
ninja -C "$build" "${fuzzers[@]/%/_fuzz}" >/dev/null

run_fuzzer() {
  local name="$1"
  shift
  local corpus="fuzz/corpus/$name"
  local work="$build/corpus/$name"
  mkdir -p "$corpus" "$work"
  "$build/fuzz/${name}_fuzz" "$@" -max_len=4096 -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$build/crash-$name-" "$work" "$corpus" 2>&1 | tail -n 8
}
