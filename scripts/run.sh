#!/usr/bin/env bash
# Sets everything up, starts the virtual ВКС-4250 on COM1 of a private ports
# directory and opens the workstation, which finds it there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build VKS4250ARM vks4250-sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display. Run the workstation in a virtual one:"
  echo "  xvfb-run -a -s '-screen 0 1280x900x24' bash scripts/run.sh"
  echo "or take pictures of every page: bash scripts/screenshots.sh"
  exit 1
fi

ports="$(mktemp -d)"
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$ports"' EXIT
build/simulator/vks4250-sim --ports-dir "$ports" --com COM1 &
sim=$!
for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
LINKWIRE_PORTS_DIR="$ports" build/workstation/VKS4250ARM
