#!/usr/bin/env bash
# Sets up, builds (warnings as errors) and runs every test under a virtual X server.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TUCKIN_BUILD_DIR:-$here/build}"

TUCKIN_CMAKE_ARGS="-DTUCKIN_WERROR=ON ${TUCKIN_CMAKE_ARGS:-}" "$here/scripts/setup.sh"

# Tests never touch the user's own data, keys or desktop settings.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" "$scratch/data" "$scratch/config"
chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
unset TUCKIN_HOME

cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --output-on-failure --timeout 600 -j "$(nproc)"
