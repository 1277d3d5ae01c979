#!/usr/bin/env bash
# Starts the program from the build tree (development layout: data in the source folder),
# with the operator simulator as its gateway unless QUELLMAR_GATEWAY_URL names another one.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n "${QUELLMAR_GATEWAY_URL:-}" ]]; then
  exec ./build/quellmar "$@"
fi

sim_dir=$(mktemp -d)
sim_pid=""
stop_simulator() {
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$sim_dir"
}
trap stop_simulator EXIT

./build/quellmar-gateway-sim --port 0 --scenario tools/gateway-sim/demo-scenario.json \
  --ca-out "$sim_dir/ca.pem" --journal "$sim_dir/journal.jsonl" >"$sim_dir/stdout" &
sim_pid=$!

sim_url=""
for _ in $(seq 100); do
  sim_url=$(sed -n 's/^Simulator bereit: \(https:\/\/127\.0\.0\.1:[0-9]*\)$/\1/p' "$sim_dir/stdout")
  [[ -n "$sim_url" ]] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$sim_url" ]]; then
  echo "Der Gateway-Simulator ist nicht gestartet." >&2
  exit 1
fi
echo "Gateway-Simulator: $sim_url (Demo-Konten in tools/gateway-sim/demo-scenario.json)"

QUELLMAR_GATEWAY_URL="$sim_url" QUELLMAR_PORTAL_ORIGIN="$sim_url" QUELLMAR_CA_FILE="$sim_dir/ca.pem" \
  ./build/quellmar "$@"
