#!/usr/bin/env python3
"""Latency and throughput of GET /api/state on a realistic reservation database.

The state document is the front end's largest answer and is loaded on every
page view, so its cost is measured end to end against the real binary: 50
booked journeys over 20 day-routes (240 stored sailings) and 20 active watches.

Usage (the route reads the booking credential, so it needs a Secret Service;
the wrapper gives it a throwaway keyring in a private D-Bus session):

    bash scripts/with-test-keyring.sh python3 bench/state_route_bench.py <quellmar binary> [--strace] [--probe]

--strace restarts the server under strace and counts its disk flushes during
the steady-state requests; --probe times the route's main functions per
request with perf uprobes (root, perf). Exit status is non-zero only when the
setup fails; figures give PASS/MISS.
"""

import argparse
import datetime
import hashlib
import json
import os
import queue
import shutil
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MEDIAN_TARGET_MS = 15.0
BOOKING_COUNT = 50
DAY_ROUTE_COUNT = 20
SAILINGS_PER_DAY_ROUTE = 12
WATCH_COUNT = 20
WARMUP_REQUESTS = 20

HARBOR_NAMES = {
    "DEDAG": "Dagebüll",
    "DEWYK": "Wyk / Föhr",
    "DEIAM": "Wittdün / Amrum",
    "DESLQ": "Schlüttsiel",
    "DEHGE": "Hooge",
    "DE72C": "Langeneß",
}
# The six routes, each directly followed by its reverse, as the program lists them.
ROUTE_PAIRS = [("DEDAG", "DEWYK"), ("DEDAG", "DEIAM"), ("DEWYK", "DEIAM"),
               ("DESLQ", "DEHGE"), ("DESLQ", "DE72C"), ("DEHGE", "DE72C")]
DIRECTIONS = [d for a, b in ROUTE_PAIRS for d in ((a, b), (b, a))]
STATUS_TEXT = {"OK": "frei", "OVB": "ausgebucht"}
TIMETABLE_SOURCE = "bench:booked-timetable"
BOOKING_SOURCE_TYPE = "online-readonly"
BOOKING_USER = "bench.user@example.org"
BOOKING_PASSWORD = "bench-Kennwort-1"


class SetupError(Exception):
    """A failure before or around the measurement: the figures would mean nothing."""


# ------------------------------------------------------------------ server

def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    """One quellmar process on a free loopback port, stopped by its PID.

    With a wrapper (strace) the process started is the wrapper; the server is
    its child and is the one stopped, so the wrapper ends with it.
    """

    def __init__(self, binary, env, log_dir, wrapper=()):
        self.port = free_port()
        self.stderr = open(os.path.join(log_dir, "server-stderr.txt"), "ab")
        self.process = subprocess.Popen(
            [*wrapper, binary, "--no-browser", "--port", str(self.port)],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)
        self.pid = self.process.pid
        self.lines = queue.Queue()
        # Keeps draining stdout so the server never blocks on a full pipe.
        threading.Thread(target=self._read_stdout, daemon=True).start()
        wanted = f"API bereit: http://127.0.0.1:{self.port}/api/health"
        deadline = time.monotonic() + 15
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                self.stop()
                raise SetupError(f"server did not report '{wanted}' (exit status {self.process.returncode}, "
                                 f"stderr in {self.stderr.name})")
            try:
                line = self.lines.get(timeout=min(left, 0.2))
            except queue.Empty:
                continue
            if line.strip() == wanted:
                break
        if wrapper:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children", encoding="ascii") as children:
                found = children.read().split()
            if len(found) != 1:
                self.stop()
                raise SetupError(f"cannot tell the server's PID below {wrapper[0]} (children: {found})")
            self.pid = int(found[0])

    def _read_stdout(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode("utf-8", "replace"))

    def stop(self):
        for stop_signal in (signal.SIGINT, signal.SIGKILL):
            if self.process.poll() is not None:
                break
            try:
                os.kill(self.pid, stop_signal)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


# ------------------------------------------------------------------ HTTP

def request(port, method, path, body=None, headers=None):
    """One request on a fresh connection; the server answers HTTP/1.0 and closes."""
    lines = [f"{method} {path} HTTP/1.0", f"Host: 127.0.0.1:{port}", f"Origin: http://127.0.0.1:{port}"]
    for name, value in (headers or {}).items():
        lines.append(f"{name}: {value}")
    payload = b""
    if body is not None:
        payload = json.dumps(body).encode("utf-8")
        lines += ["Content-Type: application/json", f"Content-Length: {len(payload)}"]
    data = ("\r\n".join(lines) + "\r\n\r\n").encode("ascii") + payload
    with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
        connection.sendall(data)
        chunks = []
        while True:
            chunk = connection.recv(262144)
            if not chunk:
                break
            chunks.append(chunk)
    answer = b"".join(chunks)
    head, _, content = answer.partition(b"\r\n\r\n")
    status_line = head.split(b"\r\n", 1)[0].decode("latin-1")
    parts = status_line.split(" ")
    status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
    return status, content


def get_json(port, path):
    status, content = request(port, "GET", path)
    try:
        document = json.loads(content.decode("utf-8"))
    except ValueError as error:
        raise SetupError(f"GET {path}: status {status}, no JSON answer ({error})") from None
    if status != 200:
        raise SetupError(f"GET {path}: status {status}: {document.get('error', document)}")
    return document, len(content)


# ------------------------------------------------------------------ database

def now_iso():
    return datetime.datetime.now().astimezone().replace(microsecond=0).isoformat()


def journey_key(booking_number, departure_date, departure_time, origin, destination):
    joined = "|".join([booking_number, departure_date, departure_time, origin, destination]).casefold()
    return hashlib.sha256(joined.encode("utf-8")).hexdigest()


class Table:
    """Inserts with the columns the file really has; a required column we do not fill fails loudly."""

    def __init__(self, connection, name):
        columns = connection.execute("SELECT name, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                     (name,)).fetchall()
        if not columns:
            raise SetupError(f"the reservation database has no table {name}")
        self.connection = connection
        self.name = name
        self.columns = {c[0] for c in columns}
        self.required = {c[0] for c in columns if c[1] and c[2] is None and not c[3]}

    def insert(self, values):
        missing = self.required - values.keys()
        if missing:
            raise SetupError(f"table {self.name} needs columns this script does not fill: {sorted(missing)}")
        names = [n for n in values if n in self.columns]
        sql = (f"INSERT INTO {self.name} ({', '.join(names)}) "
               f"VALUES ({', '.join('?' for _ in names)})")
        return self.connection.execute(sql, [values[n] for n in names]).lastrowid


def sailing_time(index):
    return f"{6 + index:02d}:15"


def sailing_status(index):
    # Even departures free, odd ones sold out: bookings sit on free ones, watches on sold-out ones.
    return "OK" if index % 2 == 0 else "OVB"


def day_routes(tomorrow):
    """20 distinct (date, origin, destination), two directions per day from tomorrow on."""
    routes = []
    for i in range(DAY_ROUTE_COUNT):
        origin, destination = DIRECTIONS[i % len(DIRECTIONS)]
        routes.append(((tomorrow + datetime.timedelta(days=i // 2)).isoformat(), origin, destination))
    return routes


def fill_database(path, installation_id):
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    stamp = now_iso()
    routes = day_routes(tomorrow)
    connection = sqlite3.connect(path, timeout=20)
    try:
        tables = {name: Table(connection, name) for name in
                  ("sailings", "timetable_coverage", "booking_journeys", "availability_watches")}
        has_sources = connection.execute(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'booking_sources'").fetchone()
        sources = Table(connection, "booking_sources") if has_sources else None
        with connection:
            for date, origin, destination in routes:
                for index in range(SAILINGS_PER_DAY_ROUTE):
                    code = sailing_status(index)
                    tables["sailings"].insert({
                        "travel_date": date, "origin": origin, "destination": destination,
                        "departure_time": sailing_time(index), "arrival_time": f"{6 + index:02d}:55",
                        "duration_min": 40, "vessel_code": "UF", "vessel_name": "Uthlande",
                        "voyage_number": f"{origin[2:]}{destination[2:]}{index:02d}",
                        "status_code": code, "status": STATUS_TEXT[code], "last_changed_at": "",
                        "change_summary": "", "fetched_at": stamp, "source": TIMETABLE_SOURCE})
                tables["timetable_coverage"].insert({
                    "travel_date": date, "origin": origin, "destination": destination, "fetched_at": stamp,
                    "result_count": SAILINGS_PER_DAY_ROUTE, "source": TIMETABLE_SOURCE})
            for number in range(BOOKING_COUNT):
                date, origin, destination = routes[number % DAY_ROUTE_COUNT]
                # Bookings on departures 0, 2, 4 (all free); never on a watched one.
                departure_time = sailing_time(2 * (number // DAY_ROUTE_COUNT))
                booking_number = f"BN{700000 + number}"
                journey_id = tables["booking_journeys"].insert({
                    "journey_key": journey_key(booking_number, date, departure_time,
                                               HARBOR_NAMES[origin], HARBOR_NAMES[destination]),
                    "booking_number": booking_number, "departure_date": date, "departure_time": departure_time,
                    "origin_name": HARBOR_NAMES[origin], "destination_name": HARBOR_NAMES[destination],
                    "status": "gebucht", "is_return": number % 2, "active": 1, "imported_at": stamp})
                if sources:
                    sources.insert({"journey_id": journey_id, "source_type": BOOKING_SOURCE_TYPE,
                                    "source_ref": "Meine Buchungen", "source_label": "Online angezeigt",
                                    "imported_at": stamp})
            for date, origin, destination in routes[:WATCH_COUNT]:
                # Checked before and still sold out: the sweep keeps such a watch.
                tables["availability_watches"].insert({
                    "installation_id": installation_id, "email_address": BOOKING_USER, "travel_date": date,
                    "origin": origin, "destination": destination, "departure_time": sailing_time(1),
                    "interval_minutes": 1440, "active": 1, "created_at": stamp, "updated_at": stamp,
                    "last_checked_at": stamp, "last_status_code": "OVB", "last_status": "ausgebucht",
                    "became_available_at": "", "notification_sent_at": ""})
    finally:
        connection.close()


def database_facts(path):
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        departed = connection.execute("SELECT COUNT(*) FROM sailings WHERE status_code = 'DEP'").fetchone()[0]
        watches = connection.execute("SELECT COUNT(*) FROM availability_watches WHERE active = 1").fetchone()[0]
    finally:
        connection.close()
    with open(path, "rb") as handle:
        digest = hashlib.sha256(handle.read()).hexdigest()
    return {"departed": departed, "active_watches": watches, "sha256": digest}


# ------------------------------------------------------------------ checks and timing

def check_document(document):
    bookings = document.get("bookings", [])
    sailing_ids = {s["id"] for b in bookings for s in b.get("sailings", [])}
    watches = document.get("watches", [])
    problems = []
    if len(bookings) != BOOKING_COUNT:
        problems.append(f"{len(bookings)} bookings instead of {BOOKING_COUNT}")
    if len(sailing_ids) != DAY_ROUTE_COUNT * SAILINGS_PER_DAY_ROUTE:
        problems.append(f"{len(sailing_ids)} distinct sailings instead of {DAY_ROUTE_COUNT * SAILINGS_PER_DAY_ROUTE}")
    if len(watches) != WATCH_COUNT:
        problems.append(f"{len(watches)} watches instead of {WATCH_COUNT}")
    if problems:
        raise SetupError("the state document does not hold the planted data: " + "; ".join(problems))
    return len(bookings), len(sailing_ids), len(watches)


def timed_get(port):
    started = time.perf_counter()
    status, content = request(port, "GET", "/api/state")
    elapsed = (time.perf_counter() - started) * 1000.0
    if status != 200:
        raise SetupError(f"GET /api/state answered {status}: {content[:200]!r}")
    return elapsed


def percentile(sorted_values, share):
    """Nearest rank: the smallest value with at least `share` of the values at or below it."""
    rank = max(1, -(-len(sorted_values) * share // 100))
    return sorted_values[int(rank) - 1]


def sequential(port, count):
    return sorted(timed_get(port) for _ in range(count))


def concurrent(port, clients, seconds):
    latencies = [[] for _ in range(clients)]
    failures = []
    start = threading.Barrier(clients + 1)
    deadline = [0.0]

    def client(index):
        start.wait()
        try:
            while time.perf_counter() < deadline[0]:
                latencies[index].append(timed_get(port))
        except Exception as error:  # reported after the join
            failures.append(error)

    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    for thread in threads:
        thread.start()
    began = time.perf_counter()
    deadline[0] = began + seconds
    start.wait()
    for thread in threads:
        thread.join()
    elapsed = time.perf_counter() - began
    if failures:
        raise SetupError(f"concurrent clients failed: {failures[0]}")
    merged = sorted(v for per_client in latencies for v in per_client)
    return len(merged) / elapsed, merged


def count_flushes(trace_path, windows):
    """fsync/fdatasync calls per (start, end) wall-clock window, from an `strace -f -ttt` log."""
    counts = [{"fsync": 0, "fdatasync": 0} for _ in windows]
    with open(trace_path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            fields = line.split(None, 2)  # "<tid> <seconds.micro> fsync(5) = 0"
            if len(fields) < 3 or "resumed>" in fields[2]:
                continue
            name = fields[2].split("(", 1)[0]
            if name not in counts[0]:
                continue
            stamp = float(fields[1])
            for window, count in zip(windows, counts):
                if window[0] <= stamp <= window[1]:
                    count[name] += 1
    return counts


def flush_check(binary, env, work, requests, settings_save):
    """Restarts the server under strace (seccomp filter: only the two calls stop the tracee)
    and counts disk flushes during the steady-state GETs and during one settings save."""
    trace_path = os.path.join(work, "strace-flushes.txt")
    wrapper = ("strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=fsync,fdatasync", "-o", trace_path)
    server = Server(binary, env, work, wrapper)
    try:
        for _ in range(WARMUP_REQUESTS):
            timed_get(server.port)
        began = time.time()
        runs = sequential(server.port, requests)
        steady = (began, time.time())
        began = time.time()
        first, _ = get_json(server.port, "/api/state")
        status, content = request(server.port, "POST", "/api/settings", body=settings_save,
                                  headers={"X-Faehre-Token": first["csrf_token"]})
        control = (began, time.time())
        if status != 200:
            raise SetupError(f"POST /api/settings answered {status}: {content.decode('utf-8', 'replace')}")
    finally:
        server.stop()
    flushes, saved = count_flushes(trace_path, [steady, control])
    return flushes, saved, runs


# Functions timed by --probe: (key, label, start of the demangled name).
PROBED_FUNCTIONS = [
    ("hd", "RequestHandler::handle (whole request)", "quellmar::web::RequestHandler::handle("),
    ("sd", "state_document", "quellmar::web::state_document["),
    ("lc", "load_config", "quellmar::core::load_config("),
    ("cv", "credential_values", "quellmar::core::credential_values("),
    ("bc", "booking_credential_candidates", "quellmar::core::booking_credential_candidates("),
    ("bp", "booking_payload", "quellmar::web::booking_payload["),
    ("gb", "get_bookings", "quellmar::core::get_bookings("),
    ("gs", "get_sailings", "quellmar::core::get_sailings("),
    ("aw", "get_availability_watches", "quellmar::core::get_availability_watches("),
    ("cd", "connect_db", "quellmar::core::connect_db("),
    ("id", "initialize_database", "quellmar::core::initialize_database(quellmar::core::ClosingConnection&)"),
    ("sj", "RequestHandler::send_json", "quellmar::web::RequestHandler::send_json("),
    ("lg", "frame::log", "quellmar::frame::log("),
]
# Calls only counted per request: (key, label, library, exported function).
COUNTED_CALLS = [
    ("so", "sqlite3_open_v2 (connections)", "libsqlite3", "sqlite3_open_v2"),
    ("sp", "sqlite3_prepare_v2 (statements, also those of exec)", "libsqlite3", "sqlite3_prepare_v2"),
    ("sx", "sqlite3_exec", "libsqlite3", "sqlite3_exec"),
    ("sl", "secret_password_lookup (Secret Service lookups)", "libsecret-1", "secret_password_lookupv_binary_sync"),
]
PROBE_GROUP = "qstatebench"


def mapped_library(pid, name):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith(name + ".so"):
                return path
    raise SetupError(f"--probe: the server has no {name} mapped")


def probe_pass(binary, pid, port, requests, work, timed, counted):
    """One recording: entry and return probes on `timed` {key: address}, entry probes on
    `counted` [(key, library path, function)]; gives per-request {key: (ms, calls)} and the
    client's median."""
    data = os.path.join(work, "probe.data")
    try:
        for key, address in timed.items():
            for event, suffix in ((f"{key}_in", ""), (f"{key}_out", "%return")):
                subprocess.run(["perf", "probe", "-q", "-x", binary, "-a",
                                f"{PROBE_GROUP}:{event}=0x{address}{suffix}"], check=True, capture_output=True)
        for key, library, function in counted:
            subprocess.run(["perf", "probe", "-q", "-x", library, "-a", f"{PROBE_GROUP}:{key}_in={function}"],
                           check=True, capture_output=True)
        recorder = subprocess.Popen(["perf", "record", "-q", "-e", f"{PROBE_GROUP}:*", "-p", str(pid), "-o", data],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        runs = sequential(port, requests)
        time.sleep(0.2)
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=60)
        script = subprocess.run(["perf", "script", "-i", data, "-F", "tid,time,event"], capture_output=True,
                                text=True, check=True).stdout.splitlines()
    finally:
        subprocess.run(["perf", "probe", "-q", "-d", f"{PROBE_GROUP}:*"], capture_output=True)

    counted_keys = {key for key, *_ in counted}
    open_calls = {}
    current = {}
    per_request = []
    for line in script:
        tid, stamp, event = line.split()[:3]
        key, kind = event.rstrip(":").split(":")[1].split("_", 1)  # "gs_in", "gs_out__return"
        stamp = float(stamp.rstrip(":"))
        if key in counted_keys:
            if tid in current:
                current[tid][key] = (0.0, current[tid].get(key, (0.0, 0))[1] + 1)
        elif kind == "in":
            if key == "hd":
                current[tid] = {}
                per_request.append(current[tid])
            open_calls.setdefault((tid, key), []).append(stamp)
        elif open_calls.get((tid, key)) and tid in current:
            spent, calls = current[tid].get(key, (0.0, 0))
            current[tid][key] = (spent + (stamp - open_calls[(tid, key)].pop()) * 1000.0, calls + 1)
    # Only whole requests: the first one may have begun before the recording.
    per_request = [r for r in per_request if "hd" in r]
    if not per_request:
        raise SetupError("--probe recorded no whole request")
    return per_request, statistics.median(runs)


def probe_profile(binary, pid, port, requests, work):
    """Wall time per function and request, then call counts per request, in two recordings
    so the many counted calls do not slow the timed one."""
    symbols = subprocess.run(["nm", "-C", "--defined-only", binary], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    addresses = {}
    for key, _, prefix in PROBED_FUNCTIONS:
        found = [line.split(" ", 2) for line in symbols
                 if line[19:].startswith(prefix) and line[17] in "Tt" and "[clone" not in line]
        if len(found) != 1:
            raise SetupError(f"--probe: {len(found)} symbols start with {prefix}")
        addresses[key] = found[0][0]
    timed, timed_median = probe_pass(binary, pid, port, requests, work, addresses, [])
    counted = [(key, mapped_library(pid, library), function) for key, _, library, function in COUNTED_CALLS]
    counts, _ = probe_pass(binary, pid, port, requests, work, {"hd": addresses["hd"]}, counted)

    def median_of(per_request, key, field):
        return statistics.median(r.get(key, (0.0, 0))[field] for r in per_request)

    rows = [(label, median_of(timed, key, 0), median_of(timed, key, 1)) for key, label, _ in PROBED_FUNCTIONS]
    rows += [(label, None, median_of(counts, key, 1)) for key, label, *_ in COUNTED_CALLS]
    return rows, len(timed), timed_median


# ------------------------------------------------------------------ main

def parse_arguments():
    parser = argparse.ArgumentParser(
        description="Benchmark of GET /api/state. The route reads the booking credential, so run it inside "
                    "the throwaway test keyring: bash scripts/with-test-keyring.sh python3 "
                    "bench/state_route_bench.py <binary> [--strace] [--probe]")
    parser.add_argument("binary", help="path of the quellmar binary (a Release build)")
    parser.add_argument("--requests", type=int, default=200, help="sequential timed requests (200)")
    parser.add_argument("--clients", type=int, default=8, help="concurrent clients (8)")
    parser.add_argument("--seconds", type=float, default=5.0, help="duration of the concurrent run (5)")
    parser.add_argument("--strace", action="store_true",
                        help="restart the server under strace and count fsync/fdatasync during the "
                             "steady-state requests (needs strace)")
    parser.add_argument("--probe", action="store_true",
                        help="time the route's main functions per request with perf uprobes "
                             "(needs perf, root, a binary with symbols)")
    parser.add_argument("--without-credential", action="store_true",
                        help="store no booking credential (the route then also looks for candidates)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary data root and print its path")
    return parser.parse_args()


def settings_body(settings, password):
    return {"booking_username": BOOKING_USER, "booking_password": password,
            "booking_history_days": settings["booking_history_days"],
            "watch_interval_minutes": settings["watch_interval_minutes"],
            "expert_mode": settings["expert_mode"], "for_me_mode": settings["for_me_mode"]}


def table_row(label, values):
    return (f"  {label:<36} {statistics.median(values):8.2f} {percentile(values, 90):8.2f} "
            f"{percentile(values, 99):8.2f} {values[0]:8.2f} {values[-1]:8.2f}")


def main():
    arguments = parse_arguments()
    binary = os.path.abspath(arguments.binary)
    needs = [("strace", arguments.strace), ("perf", arguments.probe), ("nm", arguments.probe)]
    missing = [tool for tool, wanted in needs if wanted and not shutil.which(tool)]
    if not os.access(binary, os.X_OK):
        print(f"setup failed: {binary} is not an executable", file=sys.stderr)
        return 2
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("setup failed: no D-Bus session for the credential store; run inside\n"
              "  bash scripts/with-test-keyring.sh python3 bench/state_route_bench.py <binary>", file=sys.stderr)
        return 2
    if missing:
        print(f"setup failed: not installed: {', '.join(missing)} (apt-get install -y strace / linux-perf)",
              file=sys.stderr)
        return 2

    work = tempfile.mkdtemp(prefix="quellmar-state-bench.")
    data_root = os.path.join(work, "data-root")
    static_root = os.path.join(work, "static")
    os.makedirs(data_root)
    os.makedirs(static_root)
    with open(os.path.join(static_root, "index.html"), "w", encoding="utf-8") as page:
        page.write("<!doctype html><title>bench</title>\n")
    env = dict(os.environ, QUELLMAR_DATA_ROOT=data_root, QUELLMAR_STATIC_ROOT=static_root)
    db_path = os.path.join(data_root, "data", "reservierer.sqlite3")

    server = None
    try:
        server = Server(binary, env, work)
        port = server.port
        if not os.path.exists(db_path):
            raise SetupError(f"the server did not create {db_path}")
        first, _ = get_json(port, "/api/state")
        settings = first["settings"]
        if not arguments.without_credential:
            status, content = request(port, "POST", "/api/settings", body=settings_body(settings, BOOKING_PASSWORD),
                                      headers={"X-Faehre-Token": first["csrf_token"]})
            if status != 200:
                raise SetupError(f"POST /api/settings answered {status}: {content.decode('utf-8', 'replace')}")
        fill_database(db_path, first["app"]["installation_id"])

        document, size = get_json(port, "/api/state")
        bookings, sailings, watches = check_document(document)
        complete = document["account_setup"]["complete"]
        print(f"state document: {bookings} bookings, {sailings} distinct sailings, {watches} watches, "
              f"{size} bytes, account_setup.complete={str(complete).lower()}")

        for _ in range(WARMUP_REQUESTS):
            timed_get(port)
        before = database_facts(db_path)
        load_before = os.getloadavg()[0]
        runs = sequential(port, arguments.requests)
        rate, parallel = concurrent(port, arguments.clients, arguments.seconds)
        load_after = os.getloadavg()[0]
        after = database_facts(db_path)
        profile = probe_profile(binary, server.pid, port, arguments.requests, work) if arguments.probe else None
        server.stop()
        server = None

        flushes = saved = traced = None
        if arguments.strace:
            # The control save stores no new password, so the keyring stays as it is.
            flushes, saved, traced = flush_check(binary, env, work, arguments.requests, settings_body(settings, ""))

        median = statistics.median(runs)
        unchanged = before == after and after["departed"] == 0 and after["active_watches"] == WATCH_COUNT
        print()
        print(f"GET /api/state, {now_iso()}, "
              f"{os.cpu_count()} cores, load average {load_before:.2f} before / {load_after:.2f} after")
        print(f"  {'run':<36} {'median':>8} {'p90':>8} {'p99':>8} {'min':>8} {'max':>8}   (ms)")
        print(table_row(f"sequential, {len(runs)} requests", runs))
        print(table_row(f"{arguments.clients} clients, {arguments.seconds:g} s, {len(parallel)} req", parallel))
        if traced:
            # ptrace slows the server several times even with the seccomp filter: no figure.
            print(table_row(f"under strace, {len(traced)} req (no figure)", traced))
        print(f"  throughput with {arguments.clients} clients: {rate:.0f} requests/s "
              f"(sequential: {1000.0 / statistics.mean(runs):.0f} requests/s)")
        print(f"  database file over the timed requests: {'unchanged' if before == after else 'CHANGED'} "
              f"(departed rows {after['departed']}, active watches {after['active_watches']})")
        if flushes is not None:
            print(f"  strace, {len(traced)} steady-state requests: fsync {flushes['fsync']}, "
                  f"fdatasync {flushes['fdatasync']}; control, one settings save: fsync {saved['fsync']}, "
                  f"fdatasync {saved['fdatasync']}")
        if profile:
            rows, counted, probed_median = profile
            print()
            print(f"  wall time per request by function (perf uprobes, median of {counted} requests; "
                  f"client median under probes {probed_median:.2f} ms)")
            for label, spent, calls in rows:
                if spent is None:
                    print(f"    {label:<52} {calls:5.0f} calls")
                    continue
                per_call = f"{spent / calls:7.3f} ms per call" if calls else ""
                print(f"    {label:<40} {spent:7.2f} ms {calls:5.0f} calls {per_call}")

        figures = [{"figure": "GET /api/state, median", "value": round(median, 2), "unit": "ms",
                    "target": MEDIAN_TARGET_MS, "goal": "max"},
                   {"figure": f"GET /api/state, {arguments.clients} clients", "value": round(rate), "unit": "req/s"}]
        if flushes is not None:
            figures.append({"figure": "disk flushes in steady state", "unit": "calls", "target": 0, "goal": "max",
                            "value": flushes["fsync"] + flushes["fdatasync"]})
        write_figures(figures)
        print()
        print(f"  {'PASS' if median <= MEDIAN_TARGET_MS else 'MISS'}  median {median:.2f} ms "
              f"(target <= {MEDIAN_TARGET_MS:g} ms)")
        if flushes is None:
            print(f"  ----  disk flushes not counted (run with --strace); "
                  f"database file {'unchanged' if unchanged else 'CHANGED'}")
        else:
            total = flushes["fsync"] + flushes["fdatasync"]
            seen = saved["fsync"] + saved["fdatasync"] > 0
            verdict = "PASS" if total == 0 and seen and unchanged else "MISS"
            note = "" if seen else " (the control saw no flush either: the count is not trustworthy)"
            print(f"  {verdict}  {total} disk flushes in steady state (target 0){note}")
        return 0
    except (SetupError, subprocess.CalledProcessError, OSError) as error:
        print(f"setup failed: {error}", file=sys.stderr)
        return 2
    finally:
        if server:
            server.stop()
        if arguments.keep:
            print(f"kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def write_figures(figures):
    """Appends the figures for `make bench`'s table when BENCH_FIGURES names a file."""
    path = os.environ.get("BENCH_FIGURES")
    if not path:
        return
    with open(path, "a", encoding="utf-8") as out:
        for figure in figures:
            out.write(json.dumps({"source": "state document", **figure}, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    sys.exit(main())
