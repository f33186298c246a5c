#!/usr/bin/env bash
# Checks the Debian package as an operator and a programmer would meet it:
# unpacks it into a temporary root, compares what it holds with what must be
# there, starts the unpacked program offscreen against the unpacked virtual
# instrument and sees the link check succeed, and builds and runs a small C
# program against the unpacked header and linkwire.pc.
# Usage: scripts/check-package.sh [build-dir]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bash scripts/package.sh "$build" >/dev/null
deb="$(ls "$build"/vks4250_*.deb | head -n 1)"
root="$(mktemp -d)"
ports="$(mktemp -d)"
cleanup() { [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true; rm -rf "$root" "$ports"; }
trap cleanup EXIT

echo "== contents of $(basename "$deb")"
dpkg-deb -x "$deb" "$root"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ */  depends: /'
# The library's folder: /usr/lib, or its multiarch folder below it.
libdir="$(cd "$root" && find usr/lib -name 'liblinkwire.so.1' -printf '%h\n' | head -n 1)"
[ -n "$libdir" ] || libdir=usr/lib
expected=(
  usr/bin/VKS4250ARM usr/bin/vks4250 usr/bin/vks4250-sim
  "$libdir/liblinkwire.so" "$libdir/liblinkwire.so.1" "$libdir/pkgconfig/linkwire.pc" usr/include/linkwire.h
  usr/share/applications/vks4250arm.desktop usr/share/icons/hicolor/scalable/apps/vks4250arm.svg
  usr/share/vks4250/help/VKS4250ARM.html
  usr/share/man/man1/vks4250-sim.1 usr/share/man/man1/vks4250.1
)
missing=0
for path in "${expected[@]}"; do
  if [ -e "$root/$path" ]; then echo "  ok   /$path"; else echo "  MISSING /$path"; missing=1; fi
done
[ "$missing" -eq 0 ] || { echo "the package lacks files"; exit 1; }
desktop-file-validate "$root/usr/share/applications/vks4250arm.desktop" 2>/dev/null || true
readelf -d "$root/usr/bin/VKS4250ARM" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib' || { echo "no relative RUNPATH"; exit 1; }
readelf -d "$root/$libdir/liblinkwire.so.1" | grep -q 'SONAME.*liblinkwire.so.1' || { echo "no SONAME"; exit 1; }

echo "== the unpacked program against the unpacked virtual instrument"
log="$ports/sim.log"
"$root/usr/bin/vks4250-sim" --ports-dir "$ports" --com COM1 >"$log" 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
home="$(mktemp -d -p "$ports")"
# The program checks the link at start-up: identify, then the mode byte.
HOME="$home" XDG_CONFIG_HOME="$home/.config" LINKWIRE_PORTS_DIR="$ports" QT_QPA_PLATFORM=offscreen \
  timeout 15 "$root/usr/bin/VKS4250ARM" >/dev/null 2>&1 &
program=$!
linked=0
for _ in $(seq 100); do
  if grep -q 'command 11  data "263;0;1;1"' "$log"; then linked=1; break; fi
  sleep 0.1
done
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ "$linked" -eq 1 ] || { echo "the link check did not succeed"; cat "$log"; exit 1; }
echo "  the link check succeeded (identify answered 53, mode byte written)"

echo "== a C program against the unpacked header and linkwire.pc"
export PKG_CONFIG_SYSROOT_DIR="$root"
# /usr/include and /usr/lib are system folders pkg-config would leave out.
export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
export PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig"
flags="$(pkg-config --cflags --libs linkwire)"
cc -std=c99 -Wall -Werror -o "$ports/identify" packaging/check/identify.c $flags
LD_LIBRARY_PATH="$root/$libdir" LINKWIRE_PORTS_DIR="$ports" "$ports/identify"
echo "== the package is whole"
