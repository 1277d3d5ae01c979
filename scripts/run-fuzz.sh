#!/usr/bin/env bash
# Runs every libFuzzer target of a QUELLMAR_FUZZ build for a fixed time on a
# scratch copy of its committed corpus, so the committed seeds never change.
# Usage: scripts/run-fuzz.sh <build-dir> <seconds-per-target>
# Crash, time-out, leak and out-of-memory inputs are kept in
# <build-dir>/fuzz-artifacts/, each target's log in <build-dir>/fuzz-logs/.
set -uo pipefail

if [[ $# -ne 2 || ! "$2" =~ ^[0-9]+$ ]]; then
  echo "Aufruf: $0 <Build-Ordner> <Sekunden je Ziel>" >&2
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd) || exit 2
SECONDS_PER_TARGET=$2
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
FUZZ_SOURCE="$SOURCE_DIR/tests/fuzz"
ARTIFACTS="$BUILD_DIR/fuzz-artifacts"
LOGS="$BUILD_DIR/fuzz-logs"
mkdir -p "$ARTIFACTS" "$LOGS"

mapfile -t TARGETS < <(find "$BUILD_DIR/tests/fuzz" -maxdepth 1 -type f -name 'quellmar_*_fuzz' -perm -u+x 2>/dev/null | sort)
if [[ ${#TARGETS[@]} -eq 0 ]]; then
  echo "Keine Fuzz-Ziele in $BUILD_DIR/tests/fuzz (mit -DQUELLMAR_FUZZ=ON bauen)." >&2
  exit 2
fi

SYMBOLIZER=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
[[ -n "$SYMBOLIZER" ]] && export ASAN_SYMBOLIZER_PATH="$SYMBOLIZER"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
# The targets' own scratch data roots go here too, so a crashed run leaves nothing behind.
mkdir -p "$SCRATCH/tmp"
export TMPDIR="$SCRATCH/tmp"

# The kind of finding, from the log of a run that did not end cleanly.
finding_of() {
  local log=$1
  if grep -q 'ERROR: libFuzzer: timeout' "$log"; then echo "hang"
  elif grep -q 'ERROR: LeakSanitizer' "$log"; then echo "leak"
  elif grep -qE 'ERROR: libFuzzer: out-of-memory|ERROR: libFuzzer: malloc limit' "$log"; then echo "out-of-memory"
  elif grep -q 'runtime error:' "$log"; then echo "undefined-behaviour"
  elif grep -qE 'ERROR: (AddressSanitizer|libFuzzer: deadly signal)|invariant broken|uncaught exception' "$log"; then echo "crash"
  else echo "failed"
  fi
}

failures=0
printf '%-24s %12s  %s\n' "target" "runs" "result"
for binary in "${TARGETS[@]}"; do
  file=$(basename "$binary")
  name=${file#quellmar_}
  name=${name%_fuzz}
  corpus="$SCRATCH/$name"
  mkdir -p "$corpus"
  [[ -d "$FUZZ_SOURCE/corpus/$name" ]] && cp -R "$FUZZ_SOURCE/corpus/$name/." "$corpus/"
  options=(-max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0
           -detect_leaks=1 -artifact_prefix="$ARTIFACTS/$name-")
  [[ -f "$FUZZ_SOURCE/$name.dict" ]] && options+=(-dict="$FUZZ_SOURCE/$name.dict")
  log="$LOGS/$name.log"

  "$binary" "${options[@]}" "$corpus" >"$log" 2>&1
  status=$?
  runs=$(grep -oE 'Done [0-9]+ runs' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  if [[ $status -eq 0 ]]; then
    result="ok"
  else
    result=$(finding_of "$log")
    artefact=$(grep -oE "Test unit written to [^ ]+" "$log" | tail -n 1 | sed 's/Test unit written to //')
    [[ -n "$artefact" ]] && result="$result ($artefact)"
    failures=$((failures + 1))
  fi
  printf '%-24s %12s  %s\n' "$name" "${runs:--}" "$result"
done

if [[ $failures -gt 0 ]]; then
  echo "$failures Fuzz-Ziel(e) mit Befund; Protokolle in $LOGS" >&2
  exit 1
fi
