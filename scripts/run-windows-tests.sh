#!/usr/bin/env bash
# Runs the Windows unit tests under Wine in a private prefix below the build
# folder, so no test touches the user's own Wine registry or credentials.
# Usage: scripts/run-windows-tests.sh [build-folder] [gtest arguments...]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build-win}" && pwd)
shift || true

export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko installer dialogs

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "Lege die Wine-Umgebung $WINEPREFIX an."
  wine wineboot -i >/dev/null 2>&1
fi

LOG="$BUILD_DIR/unit-tests.log"
status=0
wine "$BUILD_DIR/tests/quellmar_unit_tests.exe" "$@" 2>&1 | tee "$LOG" || status=$?
# A test program that dies (a stack overflow, say) may still leave Wine with status 0.
if [[ $status -eq 0 ]] && ! grep -qE '^\[==========\] [0-9]+ tests? from .* ran\.' "$LOG"; then
  echo "Die Windows-Tests sind vorzeitig abgebrochen (siehe $LOG)." >&2
  status=1
fi
# The prefix's wineserver would otherwise linger for a few seconds.
wineserver -k >/dev/null 2>&1 || true
exit $status
