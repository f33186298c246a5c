#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages the way Debian builds them (debian/, debhelper
# with CMake and Ninja, dpkg-buildpackage) and gathers them in one folder:
#   liblinkwire1, liblinkwire-dev, vks4250, vks4250-sim and their -dbgsym,
#   with the .changes and .buildinfo files of the build.
# Usage: scripts/package.sh [out-dir]   (default build-deb/debs)
# dpkg-buildpackage writes into the repository's parent folder; the files
# are moved from there into out-dir. dh's own build folder is
# build-deb/obj-<multiarch>. DEB_BUILD_OPTIONS defaults to
# "nocheck parallel=<cores>"; DEB_CMAKE_EXTRA passes options to CMake (a
# compiler launcher for a local build, say).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
out="${1:-build-deb/debs}"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-nocheck parallel=$(nproc)}"

source_name="$(dpkg-parsechangelog -S Source)"
version="$(dpkg-parsechangelog -S Version)"
arch="$(dpkg-architecture -q DEB_HOST_ARCH)"
# The files of this build: the packages debian/control names, for this
# version, in the parent folder.
built_files() {
  local p
  for p in $(dh_listpackages); do
    ls ../"${p}"_"${version}"_*.deb ../"${p}"-dbgsym_"${version}"_*.deb 2>/dev/null || true
  done
  ls ../"${source_name}_${version}_${arch}".{changes,buildinfo} 2>/dev/null || true
}
# Leftovers of an earlier build that stopped half-way are not taken for this one's.
mapfile -t files < <(built_files)
rm -f "${files[@]}"

dpkg-buildpackage -us -uc -b

mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mapfile -t files < <(built_files)
mv "${files[@]}" "$out"/
ls "$out"
