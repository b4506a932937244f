#!/usr/bin/env bash
# Builds and runs the benchmarks (an optimised build of its own). Arguments go to the Google
# Benchmark programs; the tracking benchmark (a minute of saves) takes its own defaults.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TUCKIN_BUILD_DIR="$here/build-release" TUCKIN_BUILD_TYPE=Release "$here/scripts/setup.sh" >/dev/null
# Window benchmarks (views, quick menu, sidebar, settings dialog) draw offscreen: no display.
export QT_QPA_PLATFORM=offscreen
for bench in "$here"/build-release/bench/*_bench; do
  if [ "$(basename "$bench")" = tuckin_tracking_bench ]; then
    "$bench"
  else
    "$bench" "$@"
  fi
done
