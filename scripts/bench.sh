#!/usr/bin/env bash
# Builds and runs the benchmarks (an optimised build of its own).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TUCKIN_BUILD_DIR="$here/build-release" TUCKIN_BUILD_TYPE=Release "$here/scripts/setup.sh" >/dev/null
for bench in "$here"/build-release/bench/*_bench; do
  "$bench" "$@"
done
