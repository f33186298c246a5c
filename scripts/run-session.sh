#!/usr/bin/env bash
# Sets everything up, starts the virtual instrument on COM1 of a private
# ports directory and runs a short exchange session through the library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build vks4250-sim vks4250-session >/dev/null
ports="$(mktemp -d)"
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$ports"' EXIT
build/simulator/vks4250-sim --ports-dir "$ports" --com COM1 --quiet &
sim=$!
for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
LINKWIRE_PORTS_DIR="$ports" build/simulator/vks4250-session COM1
