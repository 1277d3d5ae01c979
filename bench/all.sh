#!/usr/bin/env bash
# Every benchmark of bench/ after a Release build with -DQUELLMAR_BENCH=ON, then one
# table of all figures (bench/report.py), also written to bench/results.md.
#
#   bash bench/all.sh <build folder>
set -euo pipefail
BUILD=$(cd "${1:?"usage: bench/all.sh <build folder>"}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d -t quellmar-bench-all.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export BENCH_FIGURES="$WORK/figures.jsonl"

google_benchmark() {  # name repetitions
    "$BUILD/bench/quellmar_$1_bench" --benchmark_repetitions="$2" --benchmark_report_aggregates_only=true \
        --benchmark_out="$WORK/$1.json" --benchmark_out_format=json
}

bash "$HERE/run.sh" "$BUILD"
google_benchmark database 10
google_benchmark timetable 10
google_benchmark explorer 5
bash "$HERE/../scripts/with-test-keyring.sh" python3 "$HERE/state_route_bench.py" "$BUILD/quellmar" --strace
node "$HERE/webapp_bench.mjs"
echo
python3 "$HERE/report.py" "$BENCH_FIGURES" "$WORK"/*.json
