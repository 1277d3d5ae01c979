#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked, throwaway
# gnome-keyring, so no test ever touches the user's own keyring.
set -euo pipefail
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -m 700 -p "$sandbox/home" "$sandbox/runtime"
export HOME="$sandbox/home" XDG_RUNTIME_DIR="$sandbox/runtime"
export XDG_DATA_HOME="$sandbox/home/.local/share" XDG_CONFIG_HOME="$sandbox/home/.config"
export QUELLMAR_TEST_KEYRING=1

dbus-run-session -- bash -c '
  set -u
  printf "%s" "quellmar-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring_pid=$!
  # The daemon owns org.freedesktop.secrets once the unlock has gone through.
  for _ in $(seq 1 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  "$@"
  rc=$?
  kill "$keyring_pid" 2>/dev/null
  wait "$keyring_pid" 2>/dev/null
  exit $rc
' bash "$@"
