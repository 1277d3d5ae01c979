#!/usr/bin/env bash
# Packs the cross-built Windows programs with the front end and the German
# LIESMICH.txt into dist/quellmar-<version>-windows-x64.zip. Unpacked, the
# folder is the installed layout: code root and data root are the folder of
# quellmar.exe.
# Usage: scripts/package-windows.sh [build-folder]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build-win}" && pwd)
STATIC="$ROOT/webapp/dist-static"

VERSION=$(sed -n 's/^project(Quellmar VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[[ -n "$VERSION" ]] || { echo "Die Version steht nicht in CMakeLists.txt." >&2; exit 1; }
for program in quellmar.exe quellmar-explorer.exe; do
  [[ -f "$BUILD_DIR/$program" ]] || { echo "$BUILD_DIR/$program fehlt (make windows baut es)." >&2; exit 1; }
done
[[ -f "$STATIC/index.html" ]] || { echo "$STATIC ist nicht gebaut (scripts/build-webapp.sh)." >&2; exit 1; }

NAME="quellmar-$VERSION-windows-x64"
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
mkdir "$STAGE/$NAME"
for program in quellmar.exe quellmar-explorer.exe; do
  # Without the symbol tables: a third of the size.
  x86_64-w64-mingw32-strip -o "$STAGE/$NAME/$program" "$BUILD_DIR/$program"
done
cp -R "$STATIC" "$STAGE/$NAME/webapp_static"
# Notepad of every Windows version shows CR LF.
sed -e "s/@VERSION@/$VERSION/" -e 's/$/\r/' "$ROOT/packaging/windows/LIESMICH.txt" > "$STAGE/$NAME/LIESMICH.txt"

mkdir -p "$ROOT/dist"
ZIP="$ROOT/dist/$NAME.zip"
rm -f "$ZIP.partial"
(cd "$STAGE" && python3 -m zipfile -c "$ZIP.partial" "$NAME")
mv "$ZIP.partial" "$ZIP"
echo "Paket geschrieben: $ZIP ($(du -h "$ZIP" | cut -f1))"
