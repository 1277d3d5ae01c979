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
# The front end builds with the machine's Node.js and npm; Debian's only when there is none.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

case "${1:-}" in
  --test) PACKAGES+=(chromium) ;;  # the browser tests drive Debian's Chromium
  --bench) PACKAGES+=(wrk nginx-light procps strace chromium) ;;
  --fuzz) PACKAGES+=(clang libclang-rt-14-dev llvm) ;;  # libFuzzer, its sanitizers and the symbolizer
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
