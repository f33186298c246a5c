#!/usr/bin/env bash
# Builds the codec fuzzer with clang and runs it for a short while.
# Usage: scripts/fuzz-smoke.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVKS_FUZZ=ON -DVKS_SANITIZE=ON -DVKS_BENCH=OFF \
  -DVKS_TESTS=OFF -DVKS_WORKSTATION=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
ninja -C "$build" codec_fuzz >/dev/null
corpus="$build/corpus"
mkdir -p "$corpus"
printf '\x00\x01\x00\x00!1;53;52497\r' > "$corpus/answer"
printf '\x00\x01\x0b\x01263;0;1;1' > "$corpus/request"
printf '\x00\x01\x01\x02;a;b;c' > "$corpus/split"
"$build/fuzz/codec_fuzz" -max_total_time="$seconds" -max_len=600 -timeout=5 -print_final_stats=1 \
  "$corpus" 2>&1 | tail -n 12
