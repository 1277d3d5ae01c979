#!/usr/bin/env bash
# Builds the browser front end into webapp/dist-static. Installs the locked packages
# first when webapp/node_modules is missing or older than package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/../webapp"

if ! command -v npm >/dev/null 2>&1; then
  echo "npm fehlt: bitte Node.js mit npm installieren (scripts/install-deps.sh)." >&2
  exit 1
fi

# npm ci rewrites node_modules/.package-lock.json, so its age tells when the last install ran.
marker=node_modules/.package-lock.json
if [[ ! -d node_modules || ! -f "$marker" || package-lock.json -nt "$marker" ]]; then
  npm ci --no-audit --no-fund
fi

npm run build
test -f dist-static/index.html -a -f dist-static/sw.js -a -f dist-static/manifest.webmanifest
