#!/usr/bin/env bash
# Starts the Windows program under Wine and checks its API from Linux (health,
# Host and Origin rules, the password in the Credential Manager). Uses the
# build folder's private Wine prefix, never the user's own one. Not part of the
# Linux tests.
# Usage: scripts/run-windows-api-smoke.sh [build-folder]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build-win}" && pwd)

export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko installer dialogs
export QUELLMAR_WINDOWS_BUILD_DIR="$BUILD_DIR"

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "Lege die Wine-Umgebung $WINEPREFIX an."
  wine wineboot -i >/dev/null 2>&1
fi

started=$SECONDS
status=0
(cd "$ROOT/tests/windows" && python3 -m unittest -v test_windows_api_smoke) || status=$?
# The prefix's wineserver would otherwise linger for a few seconds.
wineserver -k >/dev/null 2>&1 || true
echo "Windows-API-Rauchtest: $((SECONDS - started)) s"
exit $status
