#!/usr/bin/env bash
# Runs every test of a sanitizer build; any sanitizer report fails its test.
set -euo pipefail
build_dir=${1:?build folder}
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j2
