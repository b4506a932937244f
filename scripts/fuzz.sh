#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address sanitizer) and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
"$here/scripts/setup.sh" >/dev/null
build="$here/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTUCKIN_BUILD_FUZZ=ON -DTUCKIN_BUILD_TESTS=OFF -DTUCKIN_BUILD_BENCH=OFF
fi
cmake --build "$build" --parallel "$(nproc)"
for fuzzer in "$build"/fuzz/*_fuzzer; do
  corpus="$build/corpus/$(basename "$fuzzer")"
  mkdir -p "$corpus"
  echo "== $(basename "$fuzzer") for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus"
done
