#!/usr/bin/env bash
# Installs every Debian package the project needs (only what is missing), then configures and
# builds into build/. Safe to run again: with everything present it only rebuilds what changed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TUCKIN_BUILD_DIR:-$here/build}"

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev qt6-multimedia-dev
  libzip-dev zlib1g-dev libcurl4-openssl-dev libssl-dev libxlsxwriter-dev ca-certificates openssl
  libx11-dev libxtst-dev libxres-dev libxfixes-dev
  # file types and their icons
  shared-mime-info adwaita-icon-theme
  # the Debian package (scripts/package.sh): dpkg-shlibdeps, and file to find the ELF files
  dpkg-dev file
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xclip xdotool trayer openbox python3 python3-aiosmtpd python3-openpyxl python3-xlrd
  # a FAT folder (through FUSE) for the tests of names that differ only in letter case
  dosfstools fusefat
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_type="${TUCKIN_BUILD_TYPE:-RelWithDebInfo}"
# shellcheck disable=SC2086
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${TUCKIN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
