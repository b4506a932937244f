#!/usr/bin/env bash
# Makes the screenshots shown in README.md (the main window, the quick menu, the sidebar, each
# page of the settings dialog, the welcome wizard, the Logbook calendar, the reminder window, the
# picture gallery and the capture window) under a virtual X server. With --settings-only only the
# settings pages are made, with --wizard-only only the wizard, with --views-only only the last four.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TUCKIN_BUILD_DIR="$here/build-release" TUCKIN_BUILD_TYPE=Release "$here/scripts/setup.sh" >/dev/null
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
export XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_DATA_HOME="$(mktemp -d)"
# The tool lies in bench/: the preview modules are beside the program, one folder up.
export TUCKIN_MODULE_DIR="$here/build-release"
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$here/build-release/bench/tuckin_make_screenshots" "$here/docs/screenshots" "$@"
