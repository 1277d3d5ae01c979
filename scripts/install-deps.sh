#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: asks apt only for what is missing, and updates the package
# lists only when something has to be installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ make pkg-config
  libboost1.81-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libpugixml-dev libcli11-dev libfmt-dev libsqlite3-dev libsecret-1-dev
  libutf8proc-dev libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-bin gnome-keyring libsecret-tools
  python3 python3-dbus python3-gi curl openssl
)

case "${1:-}" in
  --bench) PACKAGES+=(wrk nginx-light procps) ;;
esac

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)
echo "Installiere fehlende Pakete: ${missing[*]}"
"${SUDO[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
