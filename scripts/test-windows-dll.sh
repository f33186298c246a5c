#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds linkwire.dll and its Windows tests (scripts/build-windows-dll.sh)
# and runs them under Wine against the virtual instrument: the codec and
# exports tests, the DLL's exchange tests, a C caller that takes every
# function by ordinal and one linked with the import library. Exits non-zero
# when a test fails; prints each step's time.
#
# Wine runs in a Debian 12 i386 chroot of its own, made with debootstrap on
# first use and kept for later runs (WINE_ROOT, default
# /var/cache/vks4250-wine/bookworm-i386): Wine's 32-bit packages on the
# machine itself would first upgrade some ninety of its own packages, libc6
# among them, to the archive's current release. Only /proc and /dev/pts are
# mounted into it, so no serial port of the machine is within Wine's reach.
# Run as root (debootstrap, chroot, mounts).
#
# Environment: WINE_ROOT, BUILD_DIR (default build-mingw), DEBIAN_MIRROR
# (default: the archive of the machine's own apt sources), WINEDEBUG
# (default -all).
set -euo pipefail
cd "$(dirname "$0")/.."

root="${WINE_ROOT:-/var/cache/vks4250-wine/bookworm-i386}"
build="${BUILD_DIR:-build-mingw}"
# The archive the machine's own apt uses (a laboratory's or a CI's mirror),
# else Debian's.
host_mirror() {
  local uri
  uri="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\/\?\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)"
  [ -n "$uri" ] || uri="$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\/debian\/\?\)[[:space:]].*/\2/p' \
    /etc/apt/sources.list 2>/dev/null | head -1)"
  echo "${uri:-http://deb.debian.org/debian}"
}
mirror="${DEBIAN_MIRROR:-$(host_mirror)}"
# Inside the chroot: the prefix, the programs and the ports.
prefix=/var/lib/vks4250-wine/prefix
work=/tmp/vks4250-wine

declare -a step_names=() step_starts=()
step() {
  step_names+=("$1")
  step_starts+=("$SECONDS")
  echo "== $1 (${SECONDS} s)"
}
mounted=()
finish() {
  local status=$? i end
  if [ -x "$root/usr/bin/wineserver" ] && [ ${#mounted[@]} -gt 0 ]; then
    in_root wineserver -k 2>/dev/null || true
  fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true
  done
  echo "== step times"
  for i in "${!step_names[@]}"; do
    end=$SECONDS
    [ "$((i + 1))" -lt "${#step_names[@]}" ] && end="${step_starts[$((i + 1))]}"
    printf '  %5d s  %s\n' "$((end - step_starts[i]))" "${step_names[$i]}"
  done
  printf '  %5d s  in all\n' "$SECONDS"
  exit "$status"
}
trap finish EXIT

# A command inside the chroot, with Wine's environment and nothing else.
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root WINEPREFIX="$prefix" \
    WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

if [ "$(id -u)" -ne 0 ]; then
  echo "test-windows-dll.sh: run as root (debootstrap, chroot, mounts)" >&2
  exit 2
fi

step "packages"
packages=(g++ cmake ninja-build debootstrap g++-mingw-w64-i686-posix googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# One run at a time uses the chroot and its prefix.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9

step "Wine chroot"
if [ ! -e "$root/.vks4250-wine" ]; then
  rm -rf "$root.new"
  debootstrap --arch=i386 --variant=minbase bookworm "$root.new" "$mirror" >"$root.log" 2>&1 ||
    { tail -20 "$root.log" >&2; exit 1; }
  # apt inside as the machine's is set up (a proxy, an archive snapshot
  # whose Release is past its valid-until date).
  cp /etc/apt/apt.conf.d/* "$root.new/etc/apt/apt.conf.d/" 2>/dev/null || true
  chroot "$root.new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c 'apt-get install -y -qq --no-install-recommends wine wine32 && apt-get clean' \
    >>"$root.log" 2>&1 || { tail -20 "$root.log" >&2; exit 1; }
  touch "$root.new/.vks4250-wine"
  rm -rf "$root"
  mv "$root.new" "$root"
fi
echo "Wine $(chroot "$root" dpkg-query -W -f='${Version}' wine) in $root"

step "build"
bash scripts/build-windows-dll.sh --tests "$build"
cmake -S tests/windows/host -B "$build/host" -G Ninja >/dev/null
ninja -C "$build/host" -j1 instrument_host

step "Wine prefix"
# Under the lock, a mount already there is one that an interrupted run left.
for m in proc dev/pts; do
  if ! mountpoint -q "$root/$m"; then
    if [ "$m" = proc ]; then mount -t proc proc "$root/proc"; else mount --bind /dev/pts "$root/dev/pts"; fi
  fi
  mounted+=("$root/$m")
done
rm -rf "${root:?}$work"
mkdir -p "$root$work/bin" "$root$work/ports"
cp "$build/linkwire/linkwire.dll" "$build"/tests/windows/*.exe "$root$work/bin/"
# COM1 is the instrument's terminal (instrument_host links it there), COM7 a
# plain file; the null display driver gives windows without a screen.
echo "not a serial port" >"$root$work/plain-file"
ln -s "$work/plain-file" "$root$work/ports/COM7"
settings="REGEDIT4

[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]
\"COM1\"=\"$work/ports/COM1\"
\"COM7\"=\"$work/ports/COM7\"

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
\"Graphics\"=\"null\"
"
if ! printf '%s' "$settings" | cmp -s - "$root$prefix.settings"; then
  rm -rf "${root:?}$prefix"
  mkdir -p "$(dirname "$root$prefix")"
  in_root wineboot -i >/dev/null 2>&1
  printf '%s' "$settings" >"$root$work/settings.reg"
  in_root wine regedit /S "$work/settings.reg"
  in_root wineserver -w
  printf '%s' "$settings" >"$root$prefix.settings"
fi

step "tests under Wine"
# The same environment as in_root, as one command line for instrument_host.
in_root_line="$(printf '%q ' chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root \
  WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=")"
programs=()
for program in codec_tests exports_tests ordinal_caller import_caller exchange_tests; do
  programs+=("$in_root_line wine $work/bin/$program.exe")
done
# The Wine server goes before the instrument's terminal closes.
"$build/host/instrument_host" --ports-dir "$root$work/ports" --com COM1 --timeout 60 \
  --finally "$in_root_line wineserver -k; $in_root_line wineserver -w" -- "${programs[@]}"
echo "== the Windows tests passed under Wine (${SECONDS} s)"
