#!/usr/bin/env bash
# Builds the Debian package of the workstation, the library, the command-line
# tool and the virtual instrument: build/vks4250_<version>_<arch>.deb.
# Usage: scripts/package.sh [build-dir]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${1:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" VKS4250ARM vks4250 vks4250-sim linkwire
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/vks4250_*.deb
