#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the exchange library for 32-bit Windows with MinGW-w64 and packs
# it for Windows programs:
#   BUILD_DIR/linkwire/linkwire.dll       the DLL (stdcall, 35 exports by ordinal)
#   BUILD_DIR/linkwire/linkwire.lib       its import library
#   BUILD_DIR/linkwire-windows-x86.zip    the two, linkwire.h and README.txt
# and checks the DLL: it exports exactly the functions of linkwire/linkwire.def
# at their ordinals, under their undecorated names, and imports nothing but
# Windows' own DLLs.
#
# Usage: scripts/build-windows-dll.sh [--tests] [BUILD_DIR]   (default build-mingw)
#   --tests  also builds the Windows test programs (scripts/test-windows-dll.sh)
# Installs what it needs from Debian's packages when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=OFF
if [ "${1:-}" = "--tests" ]; then
  tests=ON
  shift
fi
build="${1:-build-mingw}"
triple=i686-w64-mingw32

packages=(g++-mingw-w64-i686-posix cmake ninja-build)
[ "$tests" = ON ] && packages+=(googletest)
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

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVKS_TESTS="$tests" -DVKS_BENCH=OFF >/dev/null
if [ "$tests" = ON ]; then
  ninja -C "$build" -j1 windows_tests
else
  ninja -C "$build" -j1 linkwire
fi

dll="$build/linkwire/linkwire.dll"
table="$(${triple}-objdump -p "$dll")"

# The export table: "[  9] EX_Exchange" is ordinal 10 (the base is 1), and
# the address table holds no entry without a name.
exported="$(awk '/^\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
  t && /^\t\[/ { gsub(/[][]/, " "); print $1 + 1, $2; next }
  t { t = 0 }' <<<"$table" | sort -n)"
declared="$(awk '/^[ \t]*EX_/ { sub(/^@/, "", $2); print $2, $1 }' linkwire/linkwire.def | sort -n)"
addresses="$((16#$(awk '/^Number in:/ { n = 1 } n && /Export Address Table/ { print $NF; exit }' <<<"$table")))"
if [ "$exported" != "$declared" ] || [ "$addresses" != "$(wc -l <<<"$declared")" ]; then
  echo "linkwire.dll: the export table differs from linkwire/linkwire.def:" >&2
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  echo "export address table entries: $addresses" >&2
  exit 1
fi

# Only Windows' own DLLs: the compiler's runtime is linked in.
imports="$(awk '/DLL Name:/ { print toupper($3) }' <<<"$table" | sort)"
for name in $imports; do
  case "$name" in
    KERNEL32.DLL | USER32.DLL | ADVAPI32.DLL | MSVCRT.DLL) ;;
    *)
      echo "linkwire.dll imports $name, which is not part of Windows" >&2
      exit 1
      ;;
  esac
done

stage="$build/linkwire-windows-x86"
rm -rf "$stage" "$stage.zip"
mkdir -p "$stage"
cp "$dll" "$build/linkwire/linkwire.lib" linkwire/include/linkwire.h "$stage/"
cp linkwire/README-windows.txt "$stage/README.txt"
(cd "$stage" && cmake -E tar cf "../linkwire-windows-x86.zip" --format=zip \
  linkwire.dll linkwire.lib linkwire.h README.txt)
echo "linkwire.dll: $(wc -c <"$dll") bytes, $(wc -l <<<"$exported") exports at ordinals 1-$(wc -l <<<"$exported"), imports $(echo $imports)"
echo "$stage.zip"
