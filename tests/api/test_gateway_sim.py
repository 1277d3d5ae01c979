# The operator simulator over real HTTPS: its throwaway CA, the enter → login →
# data protocol with its strict checks, scripted faults, scenario reload and the
# request journal that client tests read.
import http.client
import json
import os
import queue
import re
import shutil
import signal
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import uuid

READY = re.compile(r"^Simulator bereit: https://127\.0\.0\.1:(\d+)$")
ADMIN = re.compile(r"^Admin bereit: http://127\.0\.0\.1:(\d+)$")
ENTER_FIELD = "tx_h2wdrbooking_enter[formData][sessionId]"
CLIENT_FIELD = "tx_h2wdrbooking_client[formData]"
TIMETABLE_FIELD = "tx_h2wdrbooking_timetable[formData]"
NOW = "2026-07-14T09:00"
TODAY = "2026-07-14"
TOMORROW = "2026-07-15"
USER = "demo@quellmar.example"
PASSWORD = "Fähre-geheim"
CLIENT_NUMBER = "4711023"
DIRECTIONS = [("DEDAG", "DEWYK"), ("DEWYK", "DEDAG"), ("DEDAG", "DEIAM"), ("DEIAM", "DEDAG"),
              ("DEWYK", "DEIAM"), ("DEIAM", "DEWYK"), ("DESLQ", "DEHGE"), ("DEHGE", "DESLQ"),
              ("DESLQ", "DE72C"), ("DE72C", "DESLQ"), ("DEHGE", "DE72C"), ("DE72C", "DEHGE")]


def simulator_binary():
    path = os.environ.get("QUELLMAR_GATEWAY_SIM", "")
    if not path and os.environ.get("QUELLMAR_BINARY"):
        path = os.path.join(os.path.dirname(os.environ["QUELLMAR_BINARY"]), "quellmar-gateway-sim")
    if not path or not os.path.isfile(path):
        raise unittest.SkipTest("neither QUELLMAR_GATEWAY_SIM nor QUELLMAR_BINARY leads to quellmar-gateway-sim")
    return path


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=True)


def multipart(fields, part_headers=None):
    """(content type, body) with one part per field and only the Content-Disposition header,
    unless part_headers adds more lines to every part."""
    boundary = "----quellmar" + uuid.uuid4().hex
    lines = []
    for name, value in fields:
        lines.append("--" + boundary)
        lines.append('Content-Disposition: form-data; name="%s"' % name)
        lines.extend(part_headers or [])
        lines.append("")
        lines.append(value)
    lines.append("--" + boundary + "--")
    lines.append("")
    return "multipart/form-data; boundary=" + boundary, "\r\n".join(lines).encode("utf-8")


def scenario(**changes):
    base = {
        "seed": 7,
        "now": NOW,
        "accounts": [{"name": USER, "password": PASSWORD, "client_number": CLIENT_NUMBER, "bookings": "demo"}],
    }
    base.update(changes)
    return base


class Answer:
    def __init__(self, response):
        self.status = response.status
        self.headers = response.getheaders()
        self.body = response.read()

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


class Simulator:
    def __init__(self, workdir, scenario_document, admin=False):
        self.workdir = workdir
        self.ca_path = os.path.join(workdir, "ca.pem")
        self.scenario_path = os.path.join(workdir, "scenario.json")
        self.journal_path = os.path.join(workdir, "journal.jsonl")
        self.write_scenario(scenario_document)
        args = [simulator_binary(), "--port", "0", "--ca-out", self.ca_path, "--scenario", self.scenario_path,
                "--journal", self.journal_path]
        if admin:
            args += ["--admin-port", "0"]
        self.stderr_path = os.path.join(workdir, "stderr.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._stderr)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(raw.decode().rstrip("\n")) for raw in self.process.stdout],
                         daemon=True).start()
        self.admin_port = None
        deadline = time.monotonic() + 15
        while True:
            try:
                line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no ready line; stderr: " + self.stderr())
            if ADMIN.match(line):
                self.admin_port = int(ADMIN.match(line).group(1))
            if READY.match(line):
                self.port = int(READY.match(line).group(1))
                break
        self.context = ssl.create_default_context(cafile=self.ca_path)

    def write_scenario(self, document):
        with open(self.scenario_path + ".tmp", "w", encoding="utf-8") as handle:
            json.dump(document, handle, ensure_ascii=False)
        os.replace(self.scenario_path + ".tmp", self.scenario_path)
        # A later mtime even on a coarse clock, so the reload is certain.
        stamp = time.time() + (getattr(self, "_bumps", 0) + 1) * 2
        self._bumps = getattr(self, "_bumps", 0) + 1
        os.utime(self.scenario_path, (stamp, stamp))

    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self.stderr_path, "rb") as handle:
            return handle.read().decode("utf-8", "replace")

    def stop(self):
        """SIGINT; the exit status (the same on a second call)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        status = self.process.wait(timeout=10)
        self.process.stdout.close()
        self._stderr.close()
        return status

    def post(self, path, fields, cookie=None, part_headers=None, method="POST", context=None):
        content_type, body = multipart(fields, part_headers)
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=context or self.context, timeout=10)
        try:
            headers = {"Content-Type": content_type, "Origin": "https://meinefaehre.example",
                       "Referer": "https://meinefaehre.example/"}
            if cookie:
                headers["Cookie"] = cookie
            connection.request(method, path, body=body, headers=headers)
            return Answer(connection.getresponse())
        finally:
            connection.close()

    def journal(self):
        if not os.path.exists(self.journal_path):
            return []
        with open(self.journal_path, encoding="utf-8") as handle:
            return [json.loads(line) for line in handle]


class Client:
    """The client side of the protocol, as the program speaks it."""

    def __init__(self, simulator):
        self.simulator = simulator
        self.cookie = None
        self.session_id = None
        self.client_number = None
        self.token = None

    def enter(self):
        answer = self.simulator.post("/enter/enter", [(ENTER_FIELD, str(uuid.uuid4()))])
        if answer.status == 200 and answer.header("Set-Cookie"):
            self.cookie = answer.header("Set-Cookie").split(";")[0]
            self.session_id = answer.json()["session_id"]
        return answer

    def login(self, name=USER, password=PASSWORD):
        form = {"sessionId": self.session_id, "name": name, "password": password,
                "device_UDID": str(uuid.uuid4()), "hash_valid_seconds": 3600}
        answer = self.simulator.post("/client/login", [(CLIENT_FIELD, compact(form))], self.cookie)
        if answer.status == 200 and answer.json().get("token"):
            self.client_number = str(answer.json()["client_number"])
            self.token = answer.json()["token"]
        return answer

    def timetable(self, origin, destination, date, cookie="same", token=None):
        form = {"booking_number": "", "sessionId": self.session_id, "client_number": self.client_number,
                "client_password": token or self.token,
                "trips": {"0": {"departure_harbor": origin, "arrival_harbor": destination, "date": date,
                                "date_open": False}},
                "tickets": {"0": {"ticket_type": "ERW", "is_vehicle": False, "ticket_quantity": 1,
                                  "ticket_quantity2": None, "line_id": "0"}}}
        return self.simulator.post("/timetable/bookingTimetable", [(TIMETABLE_FIELD, compact(form))],
                                   self.cookie if cookie == "same" else cookie)

    def client_data(self):
        form = {"sessionId": self.session_id, "client_number": self.client_number, "client_password": self.token,
                "sections": {"vehicle_list": False, "address": False, "booking_list": True,
                             "employee_discount_list": False, "multicard_list": False}}
        return self.simulator.post("/client/clientData", [(CLIENT_FIELD, compact(form))], self.cookie)

    def signed_in(self):
        for step in (self.enter, self.login):
            answer = step()
            assert answer.status == 200, (answer.status, answer.body)
        return self


class GatewaySimTestCase(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quellmar-sim-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def start(self, document=None, admin=False):
        simulator = Simulator(self.workdir, document or scenario(), admin)
        self.addCleanup(self._stop, simulator)
        return simulator

    def _stop(self, simulator):
        status = simulator.stop()
        text = simulator.stderr()
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error"):
            self.assertNotIn(marker, text)
        self.assertEqual(0, status, text)


class CertificateTest(GatewaySimTestCase):
    def test_the_written_ca_verifies_the_server_for_both_names(self):
        simulator = self.start()
        with open(simulator.ca_path) as handle:
            self.assertTrue(handle.read().startswith("-----BEGIN CERTIFICATE-----"))
        self.assertEqual(200, Client(simulator).enter().status)
        connection = http.client.HTTPSConnection("localhost", simulator.port, context=simulator.context, timeout=10)
        connection.request("GET", "/enter/enter")
        self.assertEqual(405, connection.getresponse().status)
        connection.close()

    def test_a_client_without_the_ca_fails_verification(self):
        simulator = self.start()
        with self.assertRaises(ssl.SSLCertVerificationError):
            simulator.post("/enter/enter", [(ENTER_FIELD, str(uuid.uuid4()))], context=ssl.create_default_context())

    def test_every_start_makes_a_new_ca(self):
        first = self.start()
        with open(first.ca_path) as handle:
            first_pem = handle.read()
        first.stop()
        os.remove(first.ca_path)
        second = Simulator(self.workdir, scenario())
        self.addCleanup(second.stop)
        with open(second.ca_path) as handle:
            self.assertNotEqual(first_pem, handle.read())
        with self.assertRaises(ssl.SSLCertVerificationError):
            second.post("/enter/enter", [(ENTER_FIELD, str(uuid.uuid4()))], context=first.context)


class ProtocolTest(GatewaySimTestCase):
    def test_enter_login_timetable_and_booking_list(self):
        simulator = self.start()
        client = Client(simulator)
        enter = client.enter()
        self.assertEqual(200, enter.status)
        self.assertIs(True, enter.json()["enter_allowed"])
        self.assertRegex(client.cookie, r"^fe_typo_user=[0-9a-f]{32}$")
        self.assertIn("secure", enter.header("Set-Cookie"))

        login = client.login()
        self.assertEqual(200, login.status)
        self.assertEqual(int(CLIENT_NUMBER), login.json()["client_number"], "digits come back as a number")
        self.assertRegex(login.json()["token"], r"^[0-9a-f]{40}$")

        answer = client.timetable("DEDAG", "DEWYK", TOMORROW)
        self.assertEqual(200, answer.status)
        out = answer.json()["out"]
        self.assertGreater(len(out), 3)
        for element in out:
            self.assertEqual({"departure_time", "arrival_time", "duration_min", "vessel", "vessel_name",
                              "voyage_number", "status", "status_message"} - set(element), set())
            self.assertRegex(element["voyage_number"], r"^F30\d{2}$")
            self.assertIn(element["status"], ("OK", "OVB"), "tomorrow nothing has left yet")
        times = [element["departure_time"] for element in out]
        self.assertEqual(sorted(times), times)

        bookings = client.client_data()
        self.assertEqual(200, bookings.status)
        self.assertEqual(5, len(bookings.json()["booking_list"]))

    def test_demo_bookings_name_departures_of_the_timetable(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        bookings = client.client_data().json()["booking_list"]
        number_keys = [next(key for key in ("bookingNumber", "booking_number", "bookingNo", "booking_no", "number")
                            if key in booking) for booking in bookings]
        self.assertEqual(["bookingNumber", "booking_number", "bookingNo", "booking_no", "number"], number_keys)
        outward, back = bookings[0]["trips"]
        self.assertEqual((outward["departure_harbor"], outward["arrival_harbor"]),
                         (back["arrival_harbor"], back["departure_harbor"]), "the second trip returns")
        for trip in (outward, back):
            day, clock = trip["date"][:10], trip["date"][11:16]
            self.assertGreaterEqual(day, TODAY)
            times = [e["departure_time"] for e in
                     client.timetable(trip["departure_harbor"], trip["arrival_harbor"], day).json()["out"]]
            self.assertIn(clock, times, trip)
        self.assertEqual(set(bookings[1]["trips"]), {"0", "1"})
        self.assertLess(bookings[4]["travel_date"], TODAY, "one booking lies in the past")

    def test_timetables_are_deterministic_for_all_twelve_directions(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        first = {direction: client.timetable(*direction, TOMORROW).json()["out"] for direction in DIRECTIONS}
        for direction, out in first.items():
            self.assertTrue(out, direction)
            family = "F30" if "DEDAG" in direction or "DEWYK" in direction else "F29"
            self.assertTrue(all(element["voyage_number"].startswith(family) for element in out), direction)
            self.assertTrue(all(element["duration_min"] > 0 for element in out), direction)
        again = client.timetable("DESLQ", "DE72C", TOMORROW).json()["out"]
        self.assertEqual(first[("DESLQ", "DE72C")], again)

    def test_a_voyage_via_wyk_shows_both_segments_and_a_continuation(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        to_wyk = {e["voyage_number"]: e for e in client.timetable("DEDAG", "DEWYK", TOMORROW).json()["out"]}
        to_amrum = client.timetable("DEDAG", "DEIAM", TOMORROW).json()["out"]
        onward = {e["voyage_number"]: e for e in client.timetable("DEWYK", "DEIAM", TOMORROW).json()["out"]}
        self.assertTrue(to_amrum)
        for element in to_amrum:
            number = element["voyage_number"]
            self.assertIn(number, to_wyk, "the same number also stops at Wyk")
            self.assertEqual(element["departure_time"], to_wyk[number]["departure_time"])
            self.assertIn("F30%02d" % (int(number[3:]) + 1), onward, "the remaining leg carries the next number")

    def test_statuses_follow_the_scenario_clock(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        yesterday = [e["status"] for e in client.timetable("DEDAG", "DEWYK", "2026-07-13").json()["out"]]
        self.assertEqual({"DEP"}, set(yesterday))
        today = client.timetable("DEDAG", "DEWYK", TODAY).json()["out"]
        for element in today:
            expected = "DEP" if element["departure_time"] <= "09:00" else None
            expected = "DEP30" if "09:00" < element["departure_time"] <= "09:30" else expected
            if expected:
                self.assertEqual(expected, element["status"], element)
            else:
                self.assertIn(element["status"], ("OK", "OVB"), element)

    def test_requests_without_session_credentials_or_cookie_are_refused(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        cases = [
            ("no cookie", dict(cookie=None)),
            ("other cookie", dict(cookie="fe_typo_user=" + "0" * 32)),
            ("wrong token", dict(token="f" * 40)),
        ]
        for label, arguments in cases:
            with self.subTest(label):
                self.assertEqual(403, client.timetable("DEDAG", "DEWYK", TOMORROW, **arguments).status)
        stranger = Client(simulator)
        stranger.enter()
        stranger.cookie = None
        self.assertEqual(403, stranger.login().status, "login needs the cookie of the enter step")

    def test_malformed_requests_are_refused(self):
        simulator = self.start()
        uuid_value = str(uuid.uuid4())
        cases = [
            ("part with a content type", "/enter/enter", [(ENTER_FIELD, uuid_value)], ["Content-Type: text/plain"],
             400),
            ("extra field", "/enter/enter", [(ENTER_FIELD, uuid_value), ("x", "1")], None, 400),
            ("session id not a UUID", "/enter/enter", [(ENTER_FIELD, uuid_value.upper())], None, 400),
            ("unknown endpoint", "/enter/other", [(ENTER_FIELD, uuid_value)], None, 404),
        ]
        for label, path, fields, part_headers, status in cases:
            with self.subTest(label):
                self.assertEqual(status, simulator.post(path, fields, part_headers=part_headers).status)
        self.assertEqual(405, simulator.post("/enter/enter", [(ENTER_FIELD, uuid_value)], method="PUT").status)

    def test_a_wrong_password_is_refused_with_empty_credentials(self):
        simulator = self.start()
        client = Client(simulator)
        client.enter()
        answer = client.login(password="falsch")
        self.assertEqual(200, answer.status)
        self.assertIsNone(answer.json()["client_number"])
        self.assertIsNone(answer.json()["token"])

    def test_the_journal_records_fields_cookies_and_masks_the_password(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        client.timetable("DEDAG", "DEWYK", TOMORROW)
        entries = simulator.journal()
        self.assertEqual(["enter", "login", "timetable"], [entry["endpoint"] for entry in entries])
        login = entries[1]
        self.assertEqual([CLIENT_FIELD], [field["name"] for field in login["fields"]])
        self.assertEqual("***", json.loads(login["fields"][0]["value"])["password"])
        self.assertNotIn("geheim", json.dumps(entries, ensure_ascii=False))
        self.assertEqual({}, entries[0]["cookies"])
        cookie_name, cookie_value = client.cookie.split("=")
        self.assertEqual({cookie_name: cookie_value}, entries[2]["cookies"])
        self.assertEqual([["Content-Disposition", 'form-data; name="%s"' % TIMETABLE_FIELD]],
                         entries[2]["fields"][0]["part_headers"])
        self.assertIn('"date":"%s"' % TOMORROW, entries[2]["fields"][0]["value"])


class ScenarioTest(GatewaySimTestCase):
    def test_faults_per_endpoint(self):
        cases = [
            ("500 on timetable", {"timetable": {"kind": "http_500"}}, "timetable", lambda a: a.status == 500),
            ("non-JSON on enter", {"enter": {"kind": "non_json"}}, "enter",
             lambda a: a.status == 200 and not a.body.startswith(b"{")),
            ("refused enter", {"enter": {"kind": "refuse"}}, "enter",
             lambda a: a.status == 200 and a.json()["enter_allowed"] is False),
            ("refused login", {"login": {"kind": "refuse"}}, "login",
             lambda a: a.status == 200 and a.json()["token"] is None),
            ("missing token", {"login": {"kind": "missing_token"}}, "login",
             lambda a: a.status == 200 and a.json()["client_number"] and a.json()["token"] == ""),
        ]
        for label, faults, step, check in cases:
            with self.subTest(label):
                simulator = Simulator(tempfile.mkdtemp(dir=self.workdir), scenario(faults=faults))
                self.addCleanup(self._stop, simulator)
                client = Client(simulator)
                answers = {"enter": client.enter()}
                if step != "enter":
                    answers["login"] = client.login()
                if step == "timetable":
                    answers["timetable"] = client.timetable("DEDAG", "DEWYK", TOMORROW)
                self.assertTrue(check(answers[step]), (answers[step].status, answers[step].body))

    def raw_enter(self, simulator):
        """The enter step over a bare TLS socket: every byte until the server closes."""
        import socket
        content_type, body = multipart([(ENTER_FIELD, str(uuid.uuid4()))])
        head = ("POST /enter/enter HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
                "Connection: close\r\n\r\n" % (content_type, len(body))).encode("ascii")
        with socket.create_connection(("127.0.0.1", simulator.port), timeout=10) as plain:
            with simulator.context.wrap_socket(plain, server_hostname="127.0.0.1") as connection:
                connection.sendall(head + body)
                chunks = []
                while True:
                    try:
                        chunk = connection.recv(65536)
                    except ssl.SSLEOFError:  # closed without a TLS close
                        chunk = b""
                    if not chunk:
                        return b"".join(chunks)
                    chunks.append(chunk)

    def test_a_dropped_answer_ends_after_its_first_bytes(self):
        whole = self.raw_enter(self.start(scenario()))
        self.assertTrue(whole.startswith(b"HTTP/1.1 200 OK\r\n"), whole)
        cases = [("before any byte", {"kind": "drop"}, 0), ("inside the head", {"kind": "drop", "after_bytes": 20}, 20),
                 ("inside the body", {"kind": "drop", "after_bytes": len(whole) - 5}, len(whole) - 5),
                 ("past the end", {"kind": "drop", "after_bytes": 100000}, len(whole))]
        for label, fault, kept in cases:
            with self.subTest(label):
                simulator = Simulator(tempfile.mkdtemp(dir=self.workdir), scenario(faults={"enter": fault}))
                self.addCleanup(self._stop, simulator)
                received = self.raw_enter(simulator)
                self.assertEqual(kept, len(received), received)
                # The cut-off answer is the real one: the same head up to the varying session values.
                self.assertEqual(whole[:min(kept, 17)], received[:17])
                self.assertEqual("drop", simulator.journal()[-1]["fault"])

    def test_a_fault_with_times_passes_after_that_many_requests(self):
        simulator = self.start(scenario(faults={"timetable": {"kind": "http_500", "times": 1}}))
        client = Client(simulator).signed_in()
        self.assertEqual(500, client.timetable("DEDAG", "DEWYK", TOMORROW).status)
        self.assertEqual(200, client.timetable("DEDAG", "DEWYK", TOMORROW).status)

    def test_a_changed_file_is_read_again_at_the_next_request(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        before = client.timetable("DEDAG", "DEWYK", TOMORROW).json()["out"]
        first, second = before[0], before[1]
        simulator.write_scenario(scenario(overrides=[
            {"date": "+1", "origin": "DEDAG", "destination": "DEWYK", "departure": first["departure_time"],
             "status": "OVB" if first["status"] == "OK" else "OK"},
            {"date": TOMORROW, "origin": "DEDAG", "destination": "DEWYK", "departure": second["departure_time"],
             "removed": True},
            {"date": TOMORROW, "origin": "DEDAG", "destination": "DEWYK", "departure": before[2]["departure_time"],
             "departure_time": "23:59"},
        ]))
        after = client.timetable("DEDAG", "DEWYK", TOMORROW).json()["out"]
        self.assertEqual(len(before) - 1, len(after))
        self.assertNotEqual(first["status"], after[0]["status"])
        self.assertNotIn(second["voyage_number"], [e["voyage_number"] for e in after])
        moved = [e for e in after if e["voyage_number"] == before[2]["voyage_number"]]
        self.assertEqual("23:59", moved[0]["departure_time"])

    def test_a_broken_file_keeps_the_previous_scenario(self):
        simulator = self.start()
        client = Client(simulator).signed_in()
        with open(simulator.scenario_path, "w") as handle:
            handle.write("{ kaputt")
        os.utime(simulator.scenario_path, (time.time() + 5, time.time() + 5))
        self.assertEqual(200, client.timetable("DEDAG", "DEWYK", TOMORROW).status)
        self.assertIn("Szenario nicht übernommen", simulator.stderr())

    def test_the_admin_route_replaces_the_scenario(self):
        simulator = self.start(admin=True)
        client = Client(simulator).signed_in()
        document = scenario(faults={"client_data": {"kind": "http_500"}})
        connection = http.client.HTTPConnection("127.0.0.1", simulator.admin_port, timeout=10)
        connection.request("POST", "/scenario", body=json.dumps(document).encode(),
                           headers={"Content-Type": "application/json"})
        self.assertEqual(200, connection.getresponse().status)
        connection.close()
        self.assertEqual(500, client.client_data().status)

        connection = http.client.HTTPConnection("127.0.0.1", simulator.admin_port, timeout=10)
        connection.request("POST", "/scenario", body=b'{"unbekannt": 1}')
        self.assertEqual(400, connection.getresponse().status, "a misspelt scenario is refused")
        connection.close()


if __name__ == "__main__":
    unittest.main()
