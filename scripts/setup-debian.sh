#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Safe to run again: packages already present are skipped by apt.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

# Each package is here for a user named beside it; a package nothing uses
# any more goes.
NATIVE_PACKAGES=(
  build-essential cmake ninja-build                 # the native build
  libgtest-dev libgmock-dev googletest              # unit tests (googletest: sources for the Windows build)
  zlib1g-dev libdeflate-dev                         # src/zip
  clang libclang-rt-14-dev                          # fuzz/ (libFuzzer, sanitizers)
  mdbtools                                          # peer reader: tests/jet, bench/jet_export.sh
  ca-certificates                                   # npm install of mdb-reader (setup.d/mdb-reader.sh)
  python3                                           # fuzz/zip_decoder_seeds.py, bench/
  zip unzip p7zip-full libarchive-tools hyperfine   # bench/zip_extract.sh (inputs, peers, timing)
  time                                              # bench/jet_export.sh (/usr/bin/time -v)
  # node and npm come with the machine image (mdb-reader is installed with npm by setup.d/mdb-reader.sh)
)
WINDOWS_PACKAGES=(
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev  # the cross build
  dpkg-dev                                          # apt-get source (setup.d/libjpeg-mingw.sh)
  wine wine32:i386 fonts-wine xvfb locales          # scripts/test.d/wine*.sh
  xdotool x11-utils imagemagick                     # tests/wine/e2e.sh (input, xwininfo, screenshots)
  fonts-wqy-microhei                                # Chinese text under Wine; src/frontend/win32/res/make-images.sh
)

missing() {
  local p out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  NEED_UPDATE=1
fi

TODO="$(missing "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}")"
if [ -n "$TODO" ]; then
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $TODO >/dev/null
elif [ -n "${NEED_UPDATE:-}" ]; then
  $SUDO apt-get update -qq
fi

# Wine gives the program code page 936 under a Chinese locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi

# Subsystems may add their own set-up steps (for example a cross-built library) here.
for step in "$(dirname "$0")"/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
