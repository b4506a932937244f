#!/usr/bin/env bash
# Every figure with a target in one run: the Google Benchmark programs, capture latency and the
# copies kept, start-up time and memory, the console commands' peak memory; beside them Debian's
# copyq where it does the same work (installed when missing). Builds Release in build-release and
# runs under a private X server. Takes about half an hour on two cores.
# Usage: scripts/bench-all.sh [--quick]   (--quick: the benchmark programs only)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TUCKIN_BUILD_DIR="$here/build-release" TUCKIN_BUILD_TYPE=Release "$here/scripts/setup.sh" >/dev/null
if ! command -v copyq >/dev/null || [ ! -x /usr/bin/time ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends copyq time >/dev/null
fi
runtime="$(mktemp -d)"; chmod 700 "$runtime"; trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  /usr/bin/python3 "$here/bench/all_figures.py" "$here/build-release" "$@"
