#!/usr/bin/env bash
# Pictures of every page and form under Xvfb, with the workstation connected
# to the virtual instrument: docs/screenshots/*.png (800x600 and 1280x900).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build vks4250-screenshots vks4250-sim >/dev/null
out="${1:-docs/screenshots}"
ports="$(mktemp -d)"
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$ports"' EXIT
build/simulator/vks4250-sim --ports-dir "$ports" --com COM1 --quiet >/dev/null &
sim=$!
for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
for size in 800x600 1280x900; do
  LINKWIRE_PORTS_DIR="$ports" xvfb-run -a -s "-screen 0 1600x1000x24" \
    build/workstation/vks4250-screenshots "$out" "$size"
done
echo "pictures in $out"
