#!/usr/bin/env bash
# Cross-builds libjpeg (Debian's source package libjpeg-turbo) as a static
# library for 32-bit Windows into /opt/vsu-mingw32, for VornexSysUp.exe.
# Skipped when the library is already there. Needs dpkg-dev and the mingw-w64
# compilers (scripts/setup-debian.sh installs both).
#
# A failure here does not stop the rest of the set-up (only the Windows
# build needs the library); scripts/test.d/wine.sh runs this again with
# --strict and fails loudly then.
set -euo pipefail
if [ "${1:-}" != --strict ]; then
  bash "$0" --strict || echo "libjpeg-mingw: not built; the Windows stage will try again" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PREFIX="${VSU_MINGW_PREFIX:-/opt/vsu-mingw32}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

if [ -f "$PREFIX/lib/libjpeg.a" ] && [ -f "$PREFIX/include/jpeglib.h" ]; then
  echo "libjpeg-mingw: already built in $PREFIX"
  exit 0
fi
start=$(date +%s)

# Source entries for the same Debian archive as the binary packages.
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: *deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee /etc/apt/sources.list.d/vsu-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list \
      | $SUDO tee /etc/apt/sources.list.d/vsu-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
apt-get source -qq libjpeg-turbo >/dev/null 2>&1 || apt-get source libjpeg-turbo
SRC="$(find . -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)"
[ -n "$SRC" ] || { echo "libjpeg-mingw: no source tree unpacked" >&2; exit 1; }

# Only the static 8-bit library is needed; SIMD (nasm) is left out: the two
# pictures are tiny.
cmake -S "$SRC" -B build -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" >cmake.log 2>&1 || { cat cmake.log; exit 1; }
cmake --build build --target jpeg-static -j"$(nproc)" >build.log 2>&1 || { tail -40 build.log; exit 1; }

$SUDO mkdir -p "$PREFIX/lib" "$PREFIX/include"
$SUDO cp build/libjpeg.a "$PREFIX/lib/libjpeg.a"
$SUDO cp build/jconfig.h "$SRC/jpeglib.h" "$SRC/jmorecfg.h" "$SRC/jerror.h" "$PREFIX/include/"
echo "libjpeg-mingw: built $(basename "$SRC") into $PREFIX in $(( $(date +%s) - start )) s"
