#!/usr/bin/env bash
# Starts the Windows program under Wine and checks its API from Linux (health,
# Host and Origin rules, the password in the Credential Manager, sign-in and
# import through WinHTTP against the operator simulator, the browser and mail
# hand-offs, the static root, the unpacked zip of scripts/package-windows.sh
# when there is one), then the Linux API tests that hold for both systems.
# Uses the build folder's private Wine prefix, never the user's own one. Not
# part of the Linux tests.
# Usage: scripts/run-windows-api-smoke.sh [build-folder] [simulator]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build-win}" && pwd)

export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko installer dialogs
export QUELLMAR_WINDOWS_BUILD_DIR="$BUILD_DIR"
# The simulator is a Linux program: from the given path or the Linux build.
export QUELLMAR_GATEWAY_SIM="${2:-${QUELLMAR_GATEWAY_SIM:-$ROOT/build/quellmar-gateway-sim}}"
if [[ ! -x "$QUELLMAR_GATEWAY_SIM" ]]; then
  echo "Der Simulator $QUELLMAR_GATEWAY_SIM fehlt (make build baut ihn)." >&2
  exit 1
fi
QUELLMAR_GATEWAY_SIM=$(realpath "$QUELLMAR_GATEWAY_SIM")

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "Lege die Wine-Umgebung $WINEPREFIX an."
  wine wineboot -i >/dev/null 2>&1
fi

started=$SECONDS
status=0
(cd "$ROOT/tests/windows" && python3 -m unittest -v test_windows_api_smoke test_windows_gateway \
  test_windows_desktop test_windows_static_paths test_windows_package) || status=$?
# The Linux API tests whose answers are the same on both systems, unchanged.
(cd "$ROOT/tests/api" && QUELLMAR_BINARY="$ROOT/tests/windows/wine-quellmar.sh" python3 -m unittest -v \
  test_request_gate test_security_headers test_request_log test_command_line test_legacy_redirect \
  test_idle_connection) || status=$?
# The prefix's wineserver would otherwise linger for a few seconds.
wineserver -k >/dev/null 2>&1 || true
echo "Windows-API-Rauchtest: $((SECONDS - started)) s"
exit $status
