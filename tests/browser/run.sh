#!/usr/bin/env bash
# Runs the browser tests, each file in its own private keyring session, against
# build/quellmar and webapp/dist-static (override with QUELLMAR_BINARY, QUELLMAR_STATIC_ROOT).
# Usage: bash tests/browser/run.sh [test files …]   (default: every *.test.mjs here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [[ ! -d "$repo/webapp/node_modules/playwright-core" ]]; then
  echo "playwright-core fehlt: zuerst scripts/build-webapp.sh ausführen." >&2
  exit 1
fi
files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
  files=("$here"/*.test.mjs)
fi
status=0
for file in "${files[@]}"; do
  bash "$repo/scripts/with-test-keyring.sh" node --test --test-concurrency=1 "$file" || status=1
done
exit $status
