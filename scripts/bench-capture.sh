#!/usr/bin/env bash
# Measures capture: the time from a copy to the store file holding it and the processor time per
# capture with stores of 10,000 and 100,000 items (or the counts given), the window minimised and
# shown, a 20 MB copy and how many fast copies are kept; beside it Debian's copyq (installed when
# missing) on the same number of items; then the crash soak: the program killed at random moments
# during 1,000 captures, and what the store still holds. xclip is the copying program, under a
# private X server with a window manager and a tray.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TUCKIN_BUILD_DIR="$here/build-release" TUCKIN_BUILD_TYPE=Release "$here/scripts/setup.sh" >/dev/null
if ! command -v copyq >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends copyq >/dev/null
fi
runtime="$(mktemp -d)"; chmod 700 "$runtime"; trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  /usr/bin/python3 "$here/bench/capture_bench.py" "$here/build-release" "$@"
XDG_RUNTIME_DIR="$runtime" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  /usr/bin/python3 "$here/bench/kill_soak.py" "$here/build-release"
