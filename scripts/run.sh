#!/usr/bin/env bash
# Sets up, builds and starts Tuck.in; arguments go to the program (for example --home DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
exec "${TUCKIN_BUILD_DIR:-$here/build}/tuckin" "$@"
