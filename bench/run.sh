#!/usr/bin/env bash
# Benchmark of the web spine: start-up time, idle memory and loopback load of
# <build>/quellmar, next to a private nginx serving the same small file.
# It reports figures and PASS/MISS per target; it never fails on a figure.
#
#   bash bench/run.sh <build folder>
#
# Knobs (environment): BENCH_STARTS (10), BENCH_THREADS (2), BENCH_CONNECTIONS (16),
# BENCH_DURATION (10s), BENCH_WARMUP (2s), BENCH_ROUNDS (3), BENCH_KEEP_OUTPUT=1 keeps the wrk output.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME and awk need a dot as decimal separator

BUILD=${1:?"usage: bench/run.sh <build folder>"}
BIN="$(cd "$BUILD" && pwd)/quellmar"
STARTS=${BENCH_STARTS:-10}
THREADS=${BENCH_THREADS:-2}
CONNECTIONS=${BENCH_CONNECTIONS:-16}
DURATION=${BENCH_DURATION:-10s}
ROUNDS=${BENCH_ROUNDS:-3}
WARMUP=${BENCH_WARMUP:-2s}
ASSET=assets/app-abc123.js

# Targets.
RATIO_TARGET=0.5
RSS_TARGET_KB=$((15 * 1024))
START_TARGET_MS=100

for tool in wrk nginx curl python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (run: bash scripts/install-deps.sh --bench)" >&2; exit 1; }
done
[[ -x "$BIN" ]] || { echo "missing: $BIN (run: make build)" >&2; exit 1; }

# ---------------------------------------------------------------- cleanup
WORK=$(mktemp -d -t quellmar-bench.XXXXXX)
STARTED_PIDS=()
STDOUT_FD=""

stop_pid() {  # TERM, then KILL after 3 s; reaps our own children
    local pid=$1 i
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 30; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
}

# shellcheck disable=SC2317  # reached through the trap
cleanup() {
    trap - EXIT INT TERM
    local pid
    for pid in "${STARTED_PIDS[@]}"; do stop_pid "$pid"; done
    [[ -n "$STDOUT_FD" ]] && exec {STDOUT_FD}<&-
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "interrupted" >&2; exit 130' INT TERM

forget_pid() {
    local pid=$1 kept=() p
    for p in "${STARTED_PIDS[@]}"; do [[ "$p" == "$pid" ]] || kept+=("$p"); done
    STARTED_PIDS=("${kept[@]}")
}

# ---------------------------------------------------------------- helpers
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

micros() { local t=$1; echo $((10#${t/./})); }  # EPOCHREALTIME -> microseconds

wait_for_http() {  # url; up to 5 s
    local i
    for ((i = 0; i < 50; i++)); do
        curl -s -o /dev/null --max-time 1 "$1" && return 0
        sleep 0.1
    done
    return 1
}

mem_kb() {  # pid field -> kB
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

pass_or_miss() { if awk "BEGIN { exit !($1) }"; then echo PASS; else echo MISS; fi; }

# ---------------------------------------------------------------- fixture
DATA="$WORK/data"
STATIC="$WORK/static"
NGX="$WORK/nginx"
mkdir -p "$DATA" "$STATIC/assets" "$NGX/logs"
printf '<!doctype html>\n<html lang="de"><head><meta charset="utf-8"><title>Quellmar</title>\n<script type="module" src="/%s"></script></head><body></body></html>\n' "$ASSET" >"$STATIC/index.html"
python3 - "$STATIC/$ASSET" <<'EOF'
import sys
line = "export const fahrten=[{abfahrt:'Dagebüll Mole',ziel:'Wyk auf Föhr',frei:true}];\n"
text = ("// quellmar bench asset\n" + line * 40)[:2048]
open(sys.argv[1], "w", encoding="utf-8").write(text)
EOF
# nginx workers drop to an unprivileged user when started as root: let them read.
chmod 755 "$WORK" "$STATIC" "$STATIC/assets"
chmod 644 "$STATIC/index.html" "$STATIC/$ASSET"

# ---------------------------------------------------------------- quellmar
QM_PID=""
QM_START_MS=""

# Starts quellmar and times process start up to its "API bereit" line.
start_quellmar() {
    local port=$1 fifo="$WORK/stdout.fifo" line t0 t1
    rm -f "$fifo"
    mkfifo "$fifo"
    t0=$EPOCHREALTIME
    QUELLMAR_DATA_ROOT="$DATA" QUELLMAR_STATIC_ROOT="$STATIC" \
        "$BIN" --port "$port" --no-browser >"$fifo" 2>>"$WORK/quellmar.stderr" &
    QM_PID=$!
    STARTED_PIDS+=("$QM_PID")
    exec {STDOUT_FD}<"$fifo"
    while IFS= read -r -t 5 -u "$STDOUT_FD" line; do
        if [[ "$line" == "API bereit"* ]]; then
            t1=$EPOCHREALTIME
            QM_START_MS=$(awk -v d=$(($(micros "$t1") - $(micros "$t0"))) 'BEGIN { printf "%.1f", d / 1000 }')
            return 0
        fi
    done
    echo "quellmar did not report \"API bereit\" within 5 s; stderr:" >&2
    cat "$WORK/quellmar.stderr" >&2
    return 1
}

stop_quellmar() {
    stop_pid "$QM_PID"
    forget_pid "$QM_PID"
    exec {STDOUT_FD}<&-
    STDOUT_FD=""
    rm -f "$WORK/stdout.fifo"
}

# ---------------------------------------------------------------- wrk
# run_load label url -> prints one summary line, sets LOAD_RPS
LOAD_RPS=""
run_load() {
    local label=$1 url=$2 out="$WORK/wrk-$1.txt"
    wrk -t"$THREADS" -c"$CONNECTIONS" -d"$WARMUP" -H "Connection: close" "$url" >/dev/null
    wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" --latency -H "Connection: close" "$url" >"$out"
    [[ -n "${BENCH_KEEP_OUTPUT:-}" ]] && { echo "--- wrk $label"; cat "$out"; }
    LOAD_RPS=$(awk '/^Requests\/sec:/ { print $2 }' "$out")
    awk -v label="$label" '
        function ms(v) {
            if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
            if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
            if (v ~ /s$/)  return substr(v, 1, length(v) - 1) * 1000
            return v
        }
        /^ +(50|75|90|99)%/ { p[$1] = ms($2) }
        / requests in / { total = $1 }
        /^Requests\/sec:/ { rps = $2 }
        /^ +Socket errors:/ { gsub(",", ""); errors = $4 + $6 + $8 + $10; detail = $0; sub(/^ +/, "", detail) }
        /^ +Non-2xx or 3xx responses:/ { bad = $NF }
        END {
            printf "  %-16s %9.0f req/s   p50 %6.2f  p75 %6.2f  p90 %6.2f  p99 %6.2f ms   %d requests, %d socket errors, %d non-2xx\n",
                label, rps, p["50%"], p["75%"], p["90%"], p["99%"], total, errors + 0, bad + 0
            if (total > 0 && errors / total > 0.01) printf "  WARNING: %s: %s\n", label, detail
        }' "$out"
}

# ---------------------------------------------------------------- machine
echo "== Quellmar web spine benchmark"
echo "machine:  $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), kernel $(uname -r)"
echo "tools:    $(wrk -v 2>&1 | head -1 | awk '{ print $1, $2 }'), $(nginx -v 2>&1 | sed 's/^nginx version: //')"
echo "binary:   $BIN"
echo "load:     wrk -t$THREADS -c$CONNECTIONS -d$DURATION --latency -H 'Connection: close' each after a $WARMUP warm-up, loopback"
echo

# ---------------------------------------------------------------- start-up
echo "== start to \"API bereit\" ($STARTS starts; the first on an empty data root)"
times=()
for ((i = 1; i <= STARTS; i++)); do
    start_quellmar "$(free_port)"
    times+=("$QM_START_MS")
    stop_quellmar
done
START_MEDIAN=$(printf '%s\n' "${times[@]}" | median)
START_MAX=$(printf '%s\n' "${times[@]}" | sort -n | tail -1)
echo "  runs (ms): ${times[*]}"
printf '  median %.1f ms, max %.1f ms\n\n' "$START_MEDIAN" "$START_MAX"

# ---------------------------------------------------------------- servers for the load
# Both run side by side and are loaded in turns, round by round: a machine
# whose background load drifts then shifts both figures alike.
QM_PORT=$(free_port)
start_quellmar "$QM_PORT"
wait_for_http "http://127.0.0.1:$QM_PORT/api/health"
curl -s "http://127.0.0.1:$QM_PORT/$ASSET" | cmp -s - "$STATIC/$ASSET" || echo "WARNING: quellmar serves a different asset"

NGX_PORT=$(free_port)
cat >"$NGX/nginx.conf" <<EOF
# Private nginx of the benchmark: loopback only, no access log, temp prefix.
worker_processes auto;
daemon off;
pid $NGX/nginx.pid;
error_log $NGX/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $NGX/client_body;
    proxy_temp_path $NGX/proxy;
    fastcgi_temp_path $NGX/fastcgi;
    uwsgi_temp_path $NGX/uwsgi;
    scgi_temp_path $NGX/scgi;
    types { text/html html; text/javascript js; }
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$NGX_PORT;
        root $STATIC;
    }
}
EOF
nginx -p "$NGX" -e "$NGX/logs/error.log" -c "$NGX/nginx.conf" 2>>"$NGX/logs/stderr" &
NGX_PID=$!
STARTED_PIDS+=("$NGX_PID")
if ! wait_for_http "http://127.0.0.1:$NGX_PORT/$ASSET"; then
    echo "nginx did not start:" >&2
    cat "$NGX/logs/stderr" "$NGX/logs/error.log" >&2 2>/dev/null || true
    exit 1
fi
# Its workers too, in case the master has to be killed and leaves them behind.
read -ra NGX_WORKER_PIDS <<<"$(cat /proc/"$NGX_PID"/task/*/children 2>/dev/null || true)"
STARTED_PIDS+=("${NGX_WORKER_PIDS[@]}")
curl -s "http://127.0.0.1:$NGX_PORT/$ASSET" | cmp -s - "$STATIC/$ASSET" || echo "WARNING: nginx serves a different asset"

sleep 0.5
RSS_START=$(mem_kb "$QM_PID" VmRSS)
HWM_START=$(mem_kb "$QM_PID" VmHWM)

# ---------------------------------------------------------------- load
echo "== load: quellmar on port $QM_PORT, nginx on port $NGX_PORT (${#NGX_WORKER_PIDS[@]} worker processes), $ROUNDS rounds"
HEALTH=() STATICS=() NGINX=() RATIOS=()
for ((round = 1; round <= ROUNDS; round++)); do
    echo " round $round (load average $(cut -d' ' -f1 /proc/loadavg))"
    run_load "quellmar-health" "http://127.0.0.1:$QM_PORT/api/health"
    HEALTH+=("$LOAD_RPS")
    run_load "quellmar-static" "http://127.0.0.1:$QM_PORT/$ASSET"
    STATICS+=("$LOAD_RPS")
    run_load "nginx-static" "http://127.0.0.1:$NGX_PORT/$ASSET"
    NGINX+=("$LOAD_RPS")
    RATIOS+=("$(awk -v a="${HEALTH[-1]}" -v b="$LOAD_RPS" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')")
done
sleep 1  # let the connection threads end
RSS_LOAD=$(mem_kb "$QM_PID" VmRSS)
HWM_LOAD=$(mem_kb "$QM_PID" VmHWM)
THREADS_LOAD=$(mem_kb "$QM_PID" Threads)

stop_quellmar
# Stopping the master by its PID stops its workers too; the loop only checks.
for pid in "$NGX_PID" "${NGX_WORKER_PIDS[@]}"; do
    stop_pid "$pid"
    forget_pid "$pid"
done
echo

# ---------------------------------------------------------------- summary
QM_HEALTH_RPS=$(printf '%s\n' "${HEALTH[@]}" | median)
QM_STATIC_RPS=$(printf '%s\n' "${STATICS[@]}" | median)
NGX_RPS=$(printf '%s\n' "${NGINX[@]}" | median)
RATIO=$(awk -v a="$QM_HEALTH_RPS" -v b="$NGX_RPS" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
STATIC_RATIO=$(awk -v a="$QM_STATIC_RPS" -v b="$NGX_RPS" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
RSS_IDLE=$((RSS_START > RSS_LOAD ? RSS_START : RSS_LOAD))

echo "== medians over the rounds (req/s)"
printf '  quellmar-health %.0f, quellmar-static %.0f, nginx-static %.0f; health/nginx per round: %s\n' \
    "$QM_HEALTH_RPS" "$QM_STATIC_RPS" "$NGX_RPS" "${RATIOS[*]}"
echo
echo "== memory of quellmar (kB)"
echo "  after start: VmRSS $RSS_START, VmHWM $HWM_START"
echo "  after load:  VmRSS $RSS_LOAD, VmHWM $HWM_LOAD ($THREADS_LOAD threads left)"
echo
echo "== targets"
printf '  %s  throughput ratio quellmar-health/nginx = %s (target >= %s; quellmar-static/nginx %s)\n' \
    "$(pass_or_miss "$RATIO >= $RATIO_TARGET")" "$RATIO" "$RATIO_TARGET" "$STATIC_RATIO"
printf '  %s  idle VmRSS = %.1f MiB (larger of after start / after load; target <= %d MiB)\n' \
    "$(pass_or_miss "$RSS_IDLE <= $RSS_TARGET_KB")" "$(awk -v k="$RSS_IDLE" 'BEGIN { print k / 1024 }')" \
    $((RSS_TARGET_KB / 1024))
printf '  %s  start to "API bereit" median = %.1f ms (max %.1f ms; target <= %d ms)\n' \
    "$(pass_or_miss "$START_MEDIAN <= $START_TARGET_MS")" "$START_MEDIAN" "$START_MAX" "$START_TARGET_MS"
# For `make bench`'s table: one JSON line per figure.
if [[ -n "${BENCH_FIGURES:-}" ]]; then
    {
        printf '{"source":"web spine","figure":"start to \\"API bereit\\", median","value":%s,"unit":"ms","target":%s,"goal":"max"}\n' \
            "$START_MEDIAN" "$START_TARGET_MS"
        printf '{"source":"web spine","figure":"idle memory (VmRSS)","value":%s,"unit":"MiB","target":%s,"goal":"max"}\n' \
            "$(awk -v k="$RSS_IDLE" 'BEGIN { printf "%.1f", k / 1024 }')" $((RSS_TARGET_KB / 1024))
        printf '{"source":"web spine","figure":"GET /api/health throughput","value":%s,"unit":"req/s","comparison":"nginx, same small file","ratio":%s,"ratio_target":%s,"goal":"min"}\n' \
            "$QM_HEALTH_RPS" "$RATIO" "$RATIO_TARGET"
        printf '{"source":"web spine","figure":"static file throughput","value":%s,"unit":"req/s","comparison":"nginx, same small file","ratio":%s}\n' \
            "$QM_STATIC_RPS" "$STATIC_RATIO"
    } >>"$BENCH_FIGURES"
fi
LOAD_NOW=$(cut -d' ' -f1 /proc/loadavg)
if awk "BEGIN { exit !($LOAD_NOW > $(nproc)) }"; then
    echo "  note: load average $LOAD_NOW on $(nproc) cores: other work shared the CPU; absolute figures are low, the ratio less so"
fi
exit 0
