#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian packages as a distribution, an operator and a programmer
# meet them:
#  - builds them (scripts/package.sh) and prints the seconds it took;
#  - lintian on every package built: no error, no warning;
#  - the menu entry and the software-centre entry are valid;
#  - what each package holds, the library's shlibs, symbols and ldconfig
#    trigger, no search path in the programs;
#  - unpacked into a temporary root: the program's link check against the
#    unpacked virtual instrument, a C program built against the unpacked
#    header and linkwire.pc;
#  - installed for real (apt): the same link check and the command-line tool
#    from the installed paths, a C program against the installed library;
#    then purged, leaving no file of theirs behind.
# Usage: scripts/check-package.sh [--no-build]
#   --no-build  check the packages already in build-deb/debs
# (An argument naming the tests' build folder, as older callers pass, is
# ignored: the packages are built in their own folder under build-deb/.)
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
[ "${1:-}" = "--no-build" ] && build=0
out="build-deb/debs"
packages=(liblinkwire1 liblinkwire-dev vks4250 vks4250-sim)
multiarch="$(dpkg-architecture -q DEB_HOST_MULTIARCH)"
libdir="usr/lib/$multiarch"
started=$SECONDS

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
root="$(mktemp -d)"
ports="$(mktemp -d)"
installed=0
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; fi
  if [ "$installed" -eq 1 ]; then
    echo "  (removing the installed packages after a failure)"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$root" "$ports"
}
trap cleanup EXIT

if [ "$build" -eq 1 ]; then
  echo "== the Debian packages (dpkg-buildpackage)"
  mkdir -p build-deb
  log="build-deb/package.log"
  if ! bash scripts/package.sh "$out" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "the package build failed (the whole log: $log)"
    exit 1
  fi
  echo "  built in $((SECONDS - started)) s (the log: $log)"
else
  bash scripts/install-deps.sh
fi
version="$(dpkg-parsechangelog -S Version)"
arch="$(dpkg-architecture -q DEB_HOST_ARCH)"
deb() { echo "$out/${1}_${version}_${arch}.deb"; }
for p in "${packages[@]}" liblinkwire1-dbgsym vks4250-dbgsym vks4250-sim-dbgsym; do
  [ -f "$(deb "$p")" ] || { echo "no package $(deb "$p")"; exit 1; }
  echo "  $(basename "$(deb "$p")")"
done

echo "== lintian"
# Every package of the build, with the .changes and .buildinfo files. The
# notice about running as root is lintian's, not a finding.
lint_start=$SECONDS
lint="$ports/lintian.txt"
status=0
lintian -I --pedantic --fail-on error,warning "$out/vks4250_${version}_${arch}.changes" >"$lint" 2>&1 || status=$?
grep -v '^running with root privileges' "$lint" || true
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$lint"; then
  echo "lintian found errors or warnings, or failed (exit $status)"
  exit 1
fi
echo "  no error, no warning ($((SECONDS - lint_start)) s)"

echo "== contents"
for p in "${packages[@]}"; do dpkg-deb -x "$(deb "$p")" "$root"; done
dpkg-deb -f "$(deb vks4250)" Depends | tr ',' '\n' | sed 's/^ */  vks4250 depends: /'
# What each package must hold, and nothing of another's.
declare -A expected=(
  [liblinkwire1]="$libdir/liblinkwire.so.1 $libdir/liblinkwire.so.1.0.0"
  [liblinkwire-dev]="usr/include/linkwire.h $libdir/liblinkwire.so $libdir/pkgconfig/linkwire.pc"
  [vks4250]="usr/bin/VKS4250ARM usr/bin/vks4250
    usr/share/applications/vks4250arm.desktop usr/share/icons/hicolor/scalable/apps/vks4250arm.svg
    usr/share/metainfo/invalid.vks4250.vks4250arm.metainfo.xml usr/share/vks4250/help/VKS4250ARM.html
    usr/share/man/man1/VKS4250ARM.1.gz usr/share/man/man1/vks4250.1.gz
    lib/systemd/system/vks4250-log@.service
    usr/share/doc/vks4250/postgresql.md.gz usr/share/doc/vks4250/postgresql-roles.sql
    usr/share/doc/vks4250/postgresql-grants.sql"
  [vks4250-sim]="usr/bin/vks4250-sim usr/share/man/man1/vks4250-sim.1.gz"
)
missing=0
for p in "${packages[@]}"; do
  holds="$(dpkg-deb -c "$(deb "$p")" | awk '{print $6}' | sed 's|^\./||')"
  for path in ${expected[$p]} "usr/share/doc/$p/copyright" "usr/share/doc/$p/changelog.gz"; do
    if grep -qxF "$path" <<<"$holds"; then echo "  ok   $p: /$path"; else echo "  MISSING $p: /$path"; missing=1; fi
  done
done
[ "$missing" -eq 0 ] || { echo "the packages lack files"; exit 1; }
control() { dpkg-deb -I "$(deb "$1")" "$2"; }
control liblinkwire1 shlibs | grep -q '^liblinkwire 1 liblinkwire1' || { echo "no shlibs file"; exit 1; }
control liblinkwire1 symbols | grep -q '^ EX_CreateCOM@Base' || { echo "no symbols file"; exit 1; }
control liblinkwire1 triggers | grep -q '^activate-noawait ldconfig' || { echo "no ldconfig trigger"; exit 1; }
readelf -d "$root/$libdir/liblinkwire.so.1" | grep -q 'SONAME.*liblinkwire.so.1' || { echo "no SONAME"; exit 1; }
for program in VKS4250ARM vks4250 vks4250-sim; do
  if readelf -d "$root/usr/bin/$program" | grep -q -E 'RPATH|RUNPATH'; then
    echo "/usr/bin/$program carries a library search path"; exit 1
  fi
done
desktop-file-validate "$root/usr/share/applications/vks4250arm.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/invalid.vks4250.vks4250arm.metainfo.xml" >/dev/null ||
  { appstreamcli validate --no-net "$root/usr/share/metainfo/invalid.vks4250.vks4250arm.metainfo.xml"; exit 1; }
echo "  the menu entry and the software-centre entry are valid"
# The logger's unit as systemd reads it, for an instance on COM1 (the
# documentation's manual page is looked up in the unpacked tree).
unit_dir="$(mktemp -d -p "$ports")"
sed "s|/usr/bin/vks4250|$root/usr/bin/vks4250|" "$root/lib/systemd/system/vks4250-log@.service" \
  >"$unit_dir/vks4250-log@.service"
ln -s "vks4250-log@.service" "$unit_dir/vks4250-log@COM1.service"
verify="$(cd "$unit_dir" && MANPATH="$root/usr/share/man" systemd-analyze verify ./vks4250-log@COM1.service 2>&1)" ||
  { echo "$verify"; echo "systemd does not accept the logger's unit"; exit 1; }
if [ -n "$verify" ]; then echo "$verify"; echo "systemd warns of the logger's unit"; exit 1; fi
echo "  the logger's unit is valid (systemd-analyze verify)"

# Starts the virtual instrument $1 on COM1 of the ports folder, then the
# workstation $2 offscreen with a home of its own, and waits until the
# workstation's link check at start-up (identify, then the mode byte) has
# gone through.
link_check() {
  local sim_program="$1" program="$2" log="$ports/sim.log" home linked=0
  rm -f "$ports/COM1"
  "$sim_program" --ports-dir "$ports" --com COM1 >"$log" 2>&1 &
  sim=$!
  for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
  home="$(mktemp -d -p "$ports")"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" LINKWIRE_PORTS_DIR="$ports" QT_QPA_PLATFORM=offscreen \
    timeout 15 "$program" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    if grep -q 'command 11  data "263;0;1;1"' "$log"; then linked=1; break; fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$linked" -eq 1 ] || { echo "the link check did not succeed"; cat "$log"; exit 1; }
  echo "  the link check succeeded (identify answered 53, mode byte written)"
}
stop_sim() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; sim=""; }

echo "== the unpacked program against the unpacked virtual instrument"
LD_LIBRARY_PATH="$root/$libdir" link_check "$root/usr/bin/vks4250-sim" "$root/usr/bin/VKS4250ARM"

echo "== a C program against the unpacked header and linkwire.pc"
(
  export PKG_CONFIG_SYSROOT_DIR="$root"
  # /usr/include and /usr/lib are system folders pkg-config would leave out.
  export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
  export PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Werror -o "$ports/identify" packaging/check/identify.c $(pkg-config --cflags --libs linkwire)
)
LD_LIBRARY_PATH="$root/$libdir" LINKWIRE_PORTS_DIR="$ports" "$ports/identify"
stop_sim

echo "== installed with apt"
debs=()
for p in "${packages[@]}"; do debs+=("./$(deb "$p")"); done
already="$({ dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '$1 == "installed" {print $2}' | xargs)"
[ -z "$already" ] || echo "  (installed before the check, reinstalled and purged by it: $already)"
installed=1
if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${debs[@]}" >"$ports/apt.log" 2>&1; then
  cat "$ports/apt.log"; echo "apt could not install the packages"; exit 1
fi
for p in "${packages[@]}"; do
  echo "  $(dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}' "$p")"
done
files="$ports/files"
dpkg -L "${packages[@]}" | grep -v '^/\.$' | sort -u >"$files"
man -w VKS4250ARM >/dev/null || { echo "man finds no page for VKS4250ARM"; exit 1; }
link_check /usr/bin/vks4250-sim /usr/bin/VKS4250ARM
info="$(LINKWIRE_PORTS_DIR="$ports" /usr/bin/vks4250 info --port COM1)"
grep -q 'ВКС-4250 (53)' <<<"$info" || { echo "vks4250 info said:"; echo "$info"; exit 1; }
echo "  vks4250 info: $(head -n 1 <<<"$info" | tr -s ' ')"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$ports/identify-installed" packaging/check/identify.c $(pkg-config --cflags --libs linkwire)
LINKWIRE_PORTS_DIR="$ports" "$ports/identify-installed"
stop_sim

echo "== purged with apt"
if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -q "${packages[@]}" >"$ports/apt.log" 2>&1; then
  cat "$ports/apt.log"; echo "apt could not purge the packages"; exit 1
fi
installed=0
left=0
for p in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
  if [ -n "$status" ] && [ "$status" != "not-installed" ]; then echo "  $p is still $status"; left=1; fi
done
# A file of the packages must be gone; a folder may stay only when another
# package owns it too.
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # (/lib is such a folder, a link to usr/lib where /usr is merged.)
  if [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  echo "  left behind: $path"; left=1
done <"$files"
[ "$left" -eq 0 ] || { echo "the purge left files behind"; exit 1; }
echo "  $(wc -l <"$files") paths checked, none of the packages' own left"

echo "== the packages are whole ($((SECONDS - started)) s)"
