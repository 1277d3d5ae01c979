#!/usr/bin/env bash
# Starts the program from the build tree (development layout: data in the source folder).
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./build/quellmar "$@"
