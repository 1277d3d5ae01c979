# Shared base of the API route tests: one operator simulator and one quellmar per
# test, both on free ports, a data root of its own and credential targets named
# after the test, so tests can run side by side without sharing a keyring entry.
import datetime
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import time
import uuid

from quellmar_process import (QuellmarProcess, QuellmarTestCase, binary, exchange, free_port, parse_log_line,
                              request_bytes, server_environment)
from test_gateway_sim import Simulator

DEMO_USER = "demo@quellmar.example"
DEMO_CLIENT_NUMBER = "4711023"
SERVICE_PREFIX = "Ostrevan.Quellmar:"
CLIENT_TASK_NAME = "TidolinReservierer-Pruefung"
SUPPORT_MAIL = "support@quellmar.test"
WRITE_TIMEOUT = 60.0
JOB_TIMEOUT = 60.0
ISO_STAMP = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?[+-]\d{2}:\d{2}$")
JOB_ID = re.compile(r"^[A-Za-z0-9_-]{16}$")
TOKEN = re.compile(r"^[A-Za-z0-9_-]{43}$")
# The tables a booking read, a timetable refresh or a watch check may write.
STORED_TABLES = ("booking_journeys", "booking_sources", "import_runs", "timetable_coverage", "sailings",
                 "sailing_changes", "availability_watches", "task_runs")


def today():
    return datetime.date.today()


def day(offset):
    """ISO date of today plus offset days, as the program's own "today" counts."""
    return (today() + datetime.timedelta(days=offset)).isoformat()


def now_iso(minutes_ago=0.0):
    """A time stamp in the form the program writes into its databases."""
    moment = datetime.datetime.now().astimezone() - datetime.timedelta(minutes=minutes_ago)
    return moment.replace(microsecond=0).isoformat()


def journey_key(booking_number, departure_date, departure_time, origin, destination):
    joined = "|".join([booking_number, departure_date, departure_time, origin, destination]).casefold()
    return hashlib.sha256(joined.encode("utf-8")).hexdigest()


def delete_keyring_entries(targets):
    """Removes the test's keyring items; the keyring is a throwaway one, so
    without a client library this is skipped."""
    services = [SERVICE_PREFIX + target for target in targets]
    try:
        import gi
        gi.require_version("Secret", "1")
        from gi.repository import Secret
    except (ImportError, ValueError):
        Secret = None
    if Secret is not None:
        schema = Secret.Schema.new("org.freedesktop.Secret.Generic", Secret.SchemaFlags.DONT_MATCH_NAME,
                                   {"service": Secret.SchemaAttributeType.STRING,
                                    "username": Secret.SchemaAttributeType.STRING})
        for service in services:
            try:
                while Secret.password_clear_sync(schema, {"service": service}, None):
                    pass
            except Exception:  # a keyring that went away with its session
                pass
        return
    tool = shutil.which("secret-tool")
    if tool:
        for service in services:
            subprocess.run([tool, "clear", "service", service], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=10, check=False)


def default_scenario(password, bookings="demo", **changes):
    document = {
        "seed": 7,
        "sold_out_percent": 30,
        "accounts": [{"name": DEMO_USER, "password": password, "client_number": DEMO_CLIENT_NUMBER,
                      "bookings": bookings}],
    }
    document.update(changes)
    return document


class ApiTestCase(QuellmarTestCase):
    """Starts the simulator and quellmar in setUp (start_in_setup) or on demand
    with start_api(); every answer is kept in self.answers."""

    start_in_setup = True
    settings_overrides = {}

    def setUp(self):
        super().setUp()
        tag = uuid.uuid4().hex[:12]
        self.booking_target = "Quellmar-Test-%s-Konto" % tag
        self.schedule_target = "Quellmar-Test-%s-Fahrplan" % tag
        self.addCleanup(delete_keyring_entries, [self.booking_target, self.schedule_target])
        self.demo_password = "Fähre-Test-%s" % tag
        self.answers = []
        self.simulator = None
        self.server = None
        self._token = None
        self.config_path = os.path.join(self.data_root, "faehre_config.json")
        self.db_path = os.path.join(self.data_root, "data", "reservierer.sqlite3")
        if self.start_in_setup:
            self.start_api()

    # --- processes -------------------------------------------------------

    def start_simulator(self, scenario=None):
        folder = os.path.join(self.workdir, "sim")
        os.makedirs(folder, exist_ok=True)
        self.simulator = Simulator(folder, scenario or default_scenario(self.demo_password))
        self.addCleanup(self.simulator.stop)
        return self.simulator

    def write_settings(self, **overrides):
        settings = {
            "schedule_credential_target": self.schedule_target,
            "booking_credential_target": self.booking_target,
            "booking_history_days": 7,
            "watch_interval_minutes": 1440,
            "expert_mode": False,
            "for_me_mode": False,
        }
        settings.update(overrides)
        with open(self.config_path, "w", encoding="utf-8") as handle:
            json.dump(settings, handle, ensure_ascii=False, indent=2)
            handle.write("\n")

    def read_settings(self):
        with open(self.config_path, encoding="utf-8") as handle:
            return json.load(handle)

    def start_api(self, scenario=None, settings=None, extra_env=None):
        """Simulator (unless one runs), settings file, then quellmar."""
        if self.simulator is None:
            self.start_simulator(scenario)
        merged = dict(self.settings_overrides)
        merged.update(settings or {})
        self.write_settings(**merged)
        env = self.gateway_env()
        env.update(extra_env or {})
        port = free_port()
        process = QuellmarProcess(["--no-browser", "--port", str(port)], self.data_root, self.static_root,
                                  self.workdir, env)
        process.port = port
        self._processes.append(process)
        process.wait_for_line("API bereit: http://127.0.0.1:%d/api/health" % port)
        self.server = process
        self.port = port
        self.origin = "http://127.0.0.1:%d" % port
        return process

    def gateway_env(self):
        """The variables that point quellmar at the running simulator."""
        url = "https://127.0.0.1:%d" % self.simulator.port
        return {"QUELLMAR_GATEWAY_URL": url, "QUELLMAR_PORTAL_ORIGIN": url,
                "QUELLMAR_CA_FILE": self.simulator.ca_path, "QUELLMAR_SUPPORT_MAIL": SUPPORT_MAIL}

    def client_check_process(self):
        """A --client-check run of the real binary on this test's data root and
        simulator, started and not waited for; its output goes to files."""
        env = server_environment(self.data_root, self.static_root)
        env.update(self.gateway_env())
        stamp = time.monotonic_ns()
        paths = [os.path.join(self.workdir, "client-check-%d.%s" % (stamp, kind)) for kind in ("out", "err")]
        with open(paths[0], "wb") as stdout, open(paths[1], "wb") as stderr:
            process = subprocess.Popen([binary(), "--client-check"], stdin=subprocess.DEVNULL, stdout=stdout,
                                       stderr=stderr, env=env)
        process.stdout_path, process.stderr_path = paths
        self.addCleanup(end_if_running, process)
        return process

    def fake_opener_env(self):
        """A search path whose xdg-open only records its arguments (one a line) in
        self.opener_record, and without any Thunderbird, so no mail program starts."""
        fake_bin = os.path.join(self.workdir, "fake-bin")
        os.makedirs(fake_bin, exist_ok=True)
        self.opener_record = os.path.join(self.workdir, "xdg-open-arguments.txt")
        opener = os.path.join(fake_bin, "xdg-open")
        with open(opener, "w", encoding="utf-8") as handle:
            handle.write("#!/bin/sh\nfor argument in \"$@\"; do printf '%%s\\n' \"$argument\" >> '%s'; done\n"
                         "exit 0\n" % self.opener_record)
        os.chmod(opener, 0o755)
        folders = [folder for folder in os.environ.get("PATH", "/usr/bin:/bin").split(os.pathsep)
                   if folder and not os.path.exists(os.path.join(folder, "thunderbird"))]
        return {"PATH": os.pathsep.join([fake_bin] + folders)}

    def opener_arguments(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.opener_record) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(self.opener_record, encoding="utf-8") as handle:
            return handle.read().splitlines()

    # --- HTTP ------------------------------------------------------------

    def request(self, method, path, body=None, origin="own", token="own", timeout=WRITE_TIMEOUT):
        """One raw request; origin/token "own" send the right ones, None leaves them out."""
        payload = b"" if body is None else json.dumps(body, ensure_ascii=False).encode("utf-8")
        headers = [("Host", "127.0.0.1:%d" % self.port)]
        headers.append(("Origin", self.origin if origin == "own" else origin))
        if method in ("POST", "DELETE"):
            headers.append(("X-Faehre-Token", self.token() if token == "own" else token))
            headers.append(("Content-Type", "application/json"))
            headers.append(("Content-Length", str(len(payload))))
        response = exchange(self.port, request_bytes(method, path, headers, payload), timeout)
        self.answers.append((method, path, response))
        return response

    def token(self):
        if self._token is None:
            state = self.request("GET", "/api/state")
            self.assertEqual(200, state.status, state)
            self._token = state.json()["csrf_token"]
        return self._token

    def get_json(self, path, **options):
        return self.request("GET", path, **options)

    def post_json(self, path, body=None, **options):
        return self.request("POST", path, {} if body is None else body, **options)

    def delete_json(self, path, **options):
        return self.request("DELETE", path, None, **options)

    def state(self):
        response = self.get_json("/api/state")
        self.assertEqual(200, response.status, response)
        return response.json()

    def assert_error(self, response, status, message=None):
        self.assertEqual(status, response.status, response)
        self.assertEqual("application/json; charset=utf-8", response.header("Content-Type"), response)
        payload = response.json()
        self.assertEqual(["error"], list(payload), response)
        if message is not None:
            self.assertEqual(message, payload["error"], response)
        else:
            self.assertTrue(payload["error"].strip(), response)
        return payload["error"]

    def store_demo_account(self, password=None, username=DEMO_USER, **fields):
        """Stores the simulator's demo account through the settings route."""
        body = {"booking_username": username,
                "booking_password": self.demo_password if password is None else password,
                "booking_history_days": 7, "watch_interval_minutes": 1440}
        body.update(fields)
        response = self.post_json("/api/settings", body)
        self.assertEqual(200, response.status, response)
        return response.json()

    def poll_job(self, job_id, timeout=JOB_TIMEOUT):
        """Polls without origin and token until the job leaves "running";
        (final answer, every record seen)."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            response = self.get_json("/api/jobs/" + job_id, origin=None)
            self.assertEqual(200, response.status, response)
            record = response.json()
            seen.append(record)
            if record["status"] != "running":
                return response, seen
            if time.monotonic() > deadline:
                raise AssertionError("job %s still running after %.0f s: %r" % (job_id, timeout, record))
            time.sleep(0.1)

    # --- simulator journal -----------------------------------------------

    def gateway_requests(self):
        return self.simulator.journal()

    def gateway_endpoints(self, since=0):
        return [entry["endpoint"] for entry in self.gateway_requests()[since:]]

    # --- database fixtures -----------------------------------------------

    def db(self):
        connection = sqlite3.connect(self.db_path, timeout=20)
        connection.row_factory = sqlite3.Row
        return connection

    def execute(self, sql, parameters=()):
        connection = self.db()
        try:
            with connection:
                cursor = connection.execute(sql, parameters)
                return cursor.lastrowid
        finally:
            connection.close()

    def query(self, sql, parameters=()):
        connection = self.db()
        try:
            return [dict(row) for row in connection.execute(sql, parameters)]
        finally:
            connection.close()

    def stored_rows(self, tables=STORED_TABLES, path=None):
        """Every row of the named tables, read through a read-only connection, so
        looking cannot change what is compared: {table: [row tuples in key order]}."""
        return read_only_rows(path or self.db_path, tables)

    def insert_booking(self, departure_date, origin_name="Dagebüll", destination_name="Wyk / Föhr",
                       departure_time="10:15", booking_number=None, active=1, status="Gebucht (online)",
                       is_return=0, source=True):
        """One booked journey (with an online source unless source is false); its id."""
        booking_number = booking_number or "T-" + uuid.uuid4().hex[:8]
        stamp = now_iso()
        key = journey_key(booking_number, departure_date, departure_time, origin_name, destination_name)
        journey_id = self.execute(
            "INSERT INTO booking_journeys (journey_key, booking_number, departure_date, departure_time, "
            "origin_name, destination_name, status, is_return, active, imported_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (key, booking_number, departure_date, departure_time, origin_name, destination_name, status,
             is_return, active, stamp))
        if source:
            self.execute(
                "INSERT INTO booking_sources (journey_id, source_type, source_ref, source_label, imported_at) "
                "VALUES (?, 'online-readonly', 'meineFähre / Meine Buchungen', 'Online angezeigt', ?)",
                (journey_id, stamp))
        return journey_id

    def insert_sailing(self, travel_date, origin, destination, departure_time, voyage_number="",
                       status_code="OK", status="frei", fetched_at=None, arrival_time="", duration_min=0):
        return self.execute(
            "INSERT INTO sailings (travel_date, origin, destination, departure_time, arrival_time, duration_min, "
            "vessel_code, vessel_name, voyage_number, status_code, status, fetched_at, source) "
            "VALUES (?, ?, ?, ?, ?, ?, 'UTH', 'Uthlande', ?, ?, ?, ?, 'test-fixture')",
            (travel_date, origin, destination, departure_time, arrival_time, duration_min, voyage_number,
             status_code, status, fetched_at or now_iso()))

    def insert_coverage(self, travel_date, origin, destination, minutes_ago=0.0, result_count=0):
        self.execute(
            "INSERT OR REPLACE INTO timetable_coverage (travel_date, origin, destination, fetched_at, "
            "result_count, source) VALUES (?, ?, ?, ?, ?, 'test-fixture')",
            (travel_date, origin, destination, now_iso(minutes_ago), result_count))

    def age_coverage(self, travel_date, origin, destination, minutes_ago):
        """Moves the day-route's last fetch minutes_ago into the past (rows and coverage)."""
        stamp = now_iso(minutes_ago)
        self.execute("UPDATE timetable_coverage SET fetched_at = ? WHERE travel_date = ? AND origin = ? "
                     "AND destination = ?", (stamp, travel_date, origin, destination))
        self.execute("UPDATE sailings SET fetched_at = ? WHERE travel_date = ? AND origin = ? AND destination = ?",
                     (stamp, travel_date, origin, destination))
        return stamp

    def stored_day_route(self, travel_date, origin, destination, minutes_ago, times=("07:05", "10:15")):
        """Stored departures of a day-route, all fetched minutes_ago, with coverage."""
        stamp = now_iso(minutes_ago)
        ids = [self.insert_sailing(travel_date, origin, destination, clock, voyage_number="T%03d" % number,
                                   status_code="OVB", status="ausgebucht", fetched_at=stamp)
               for number, clock in enumerate(times, 1)]
        self.insert_coverage(travel_date, origin, destination, minutes_ago, len(ids))
        return stamp


def end_if_running(process):
    """Kills a child a failed test left running, so it cannot outlive the test."""
    if process.poll() is None:
        process.kill()
    process.wait(timeout=10)


def read_only_rows(path, tables):
    """{table: [rows ordered by rowid]} of a database file opened read-only."""
    connection = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=20)
    try:
        return {table: connection.execute("SELECT * FROM %s ORDER BY rowid" % table).fetchall() for table in tables}
    finally:
        connection.close()


def log_entries(lines):
    """(level, component, message) of every log line."""
    entries = []
    for line in lines:
        _, level, component, message = parse_log_line(line)
        entries.append((level.strip(), component, message))
    return entries

