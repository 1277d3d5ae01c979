#!/bin/sh
# quellmar.exe under Wine in place of the Linux binary, for the API tests
# whose behaviour is the same on both systems (QUELLMAR_BINARY=this file).
exec wine "$QUELLMAR_WINDOWS_BUILD_DIR/quellmar.exe" "$@"
