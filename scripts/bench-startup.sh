#!/usr/bin/env bash
# Times the optimised program's start-up with item stores of 10,000 and 100,000 items and reads
# its resident memory, under a private X server; beside it, the same figures of Debian's copyq
# holding the same 10,000 items (installed when missing, run in a temporary home); then the peak
# memory of `tuckin list` on the same store sizes.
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
  /usr/bin/python3 "$here/bench/startup_bench.py" "$here/build-release" "$@"
# The console commands need no display: their peak memory with the same store sizes.
/usr/bin/python3 "$here/bench/list_memory.py" "$here/build-release" "$@"
