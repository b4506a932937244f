#!/usr/bin/env bash
# The crash-safety test: the program is killed (SIGKILL) at random moments while xclip makes
# 1,000 distinct copies on one app home, and started again after each kill; after every restart
# the store must read and still hold every item it held before the kill. Prints the figures and
# exits non-zero on any loss. Usage: scripts/crash-soak.sh [COPIES [SEED]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" >/dev/null
runtime="$(mktemp -d)"; chmod 700 "$runtime"; trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  /usr/bin/python3 "$here/bench/kill_soak.py" "${TUCKIN_BUILD_DIR:-$here/build}" "${1:-1000}" "${2:-15}"
