#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Safe to run again: packages already present are skipped by apt.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

NATIVE_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libdeflate-dev libjpeg-dev
  clang libclang-rt-14-dev
  mdbtools unzip zip p7zip-full libarchive-tools hyperfine python3
  # node and npm come with the machine image (mdb-reader is installed with npm by its tests)
  tmux expect
)
WINDOWS_PACKAGES=(
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev mingw-w64-tools
  wine wine32:i386 fonts-wine xvfb xdotool x11-utils imagemagick x11-apps fonts-wqy-microhei locales dpkg-dev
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
