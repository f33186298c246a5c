# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that need the virtual ВКС-4250: builds the given
# targets, starts the instrument on COM1 of a private ports folder, exports
# LINKWIRE_PORTS_DIR and stops everything when the script exits.
# Usage: source scripts/virtual-instrument.sh TARGET...
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build ${JOBS:+-j "$JOBS"} vks4250-sim "$@" >/dev/null

LINKWIRE_PORTS_DIR="$(mktemp -d)"
export LINKWIRE_PORTS_DIR
build/simulator/vks4250-sim --ports-dir "$LINKWIRE_PORTS_DIR" --com COM1 ${SIM_OPTIONS:---quiet} &
vks_sim_pid=$!
trap 'kill "$vks_sim_pid" 2>/dev/null || true; wait "$vks_sim_pid" 2>/dev/null || true; rm -rf "$LINKWIRE_PORTS_DIR"' EXIT
for _ in $(seq 50); do [ -e "$LINKWIRE_PORTS_DIR/COM1" ] && break; sleep 0.1; done
