#!/usr/bin/env bash
# Builds the Debian package from a clean Release build in build-package/ (no tests, no
# benchmarks) and prints the path of the .deb. Needs dpkg-dev (scripts/setup.sh installs it).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-package"
jobs="${TUCKIN_PACKAGE_JOBS:-2}"

rm -rf "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTUCKIN_BUILD_TESTS=OFF -DTUCKIN_BUILD_BENCH=OFF -DTUCKIN_BUILD_FUZZ=OFF >/dev/null
nice -n 10 cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G DEB >/dev/null)

shopt -s nullglob
debs=("$build"/tuckin_*.deb)
if ((${#debs[@]} != 1)); then
  echo "package.sh: expected one tuckin_*.deb in $build, found ${#debs[@]}" >&2
  exit 1
fi
echo "${debs[0]}"
