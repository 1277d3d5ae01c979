# The booking password goes through a full session of every route and a real
# scheduled check, and afterwards no file the program wrote (looked at after
# every step, so journals that come and go are seen too), no answer except the
# explicit reveal and no output of the program holds it in any usual encoding.
import json
import os
import re
import subprocess
import threading
import unittest
import uuid
from urllib.parse import quote

from api_harness import DEMO_USER, SUPPORT_MAIL, ApiTestCase, default_scenario
from quellmar_process import SANITIZER_MARKERS, binary, exchange, request_bytes, server_environment

CLIENT_CHECK_TIMEOUT = 120.0


def encoded_forms(secret):
    """The byte forms in which a leaked text would show up."""
    texts = {secret, json.dumps(secret)[1:-1], json.dumps(secret, ensure_ascii=False)[1:-1],
             re.sub(r"\\u([0-9a-f]{4})", lambda match: "\\u" + match.group(1).upper(), json.dumps(secret))[1:-1],
             quote(secret, safe=""), quote(secret, safe="/")}
    forms = set()
    for text in texts:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be", "latin-1"):
            try:
                forms.add(text.encode(encoding))
            except UnicodeEncodeError:
                pass
    return forms


class SecretFlowTest(ApiTestCase):
    start_in_setup = False

    def snapshot(self):
        """Keeps every distinct content of every file below the data root."""
        for folder, _, names in os.walk(self.data_root):
            for name in names:
                path = os.path.join(folder, name)
                try:
                    with open(path, "rb") as handle:
                        content = handle.read()
                except FileNotFoundError:
                    continue  # a journal that went away meanwhile
                with self.seen_lock:
                    self.seen_files.setdefault(os.path.relpath(path, self.data_root), set()).add(content)

    def watch_files(self):
        """Snapshots all through the session, so that database journals, which
        live only while a write is under way, are looked at as well."""
        stop = threading.Event()

        def poll():
            while not stop.wait(0.02):
                self.snapshot()

        poller = threading.Thread(target=poll, daemon=True)
        poller.start()

        def end():
            stop.set()
            poller.join(10)

        self.addCleanup(end)
        return end

    def step(self, method, path, body=None, status=200):
        response = self.request(method, path, body)
        self.assertEqual(status, response.status, response)
        self.snapshot()
        return response

    def raw_post(self, path, body):
        """A writing request with exactly these body bytes."""
        headers = [("Host", "127.0.0.1:%d" % self.port), ("Origin", self.origin), ("X-Faehre-Token", self.token()),
                   ("Content-Type", "application/json"), ("Content-Length", str(len(body)))]
        return exchange(self.port, request_bytes("POST", path, headers, body))

    def run_client_check(self):
        """quellmar --client-check against the simulator, as the scheduled task starts it."""
        env = server_environment(self.data_root, self.static_root)
        url = "https://127.0.0.1:%d" % self.simulator.port
        env.update({"QUELLMAR_GATEWAY_URL": url, "QUELLMAR_PORTAL_ORIGIN": url,
                    "QUELLMAR_CA_FILE": self.simulator.ca_path, "QUELLMAR_SUPPORT_MAIL": SUPPORT_MAIL})
        env.update(self.opener_env)
        done = subprocess.run([binary(), "--client-check"], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                              timeout=CLIENT_CHECK_TIMEOUT)
        self.snapshot()
        return done

    def test_planted_password_leaks_nowhere(self):
        tail = "Geheimnis-" + uuid.uuid4().hex
        planted = "Pl4nted-Fähre-" + tail
        self.demo_password = planted
        self.seen_files = {}
        self.seen_lock = threading.Lock()
        stop_watching = self.watch_files()
        self.opener_env = self.fake_opener_env()
        self.start_api(scenario=default_scenario(planted), extra_env=self.opener_env)

        self.step("GET", "/api/health")
        self.step("GET", "/")
        self.step("OPTIONS", "/api/settings", status=204)
        self.store_demo_account()
        self.snapshot()
        self.step("GET", "/api/state")
        self.step("GET", "/api/tasks")
        bookings = self.step("POST", "/api/bookings/read-online", {}).json()["bookings"]
        self.assertTrue(bookings)
        booking = bookings[0]
        self.step("POST", "/api/credentials/test", {})
        schedule = self.step("POST", "/api/bookings/%d/schedule" % booking["id"], {"refresh": True})
        self.assertIs(True, schedule.json()["refreshed_online"])

        # Wish a departure of the booked day-route, take the wish back, wish it again
        # so that the scheduled check below has a due watch to refresh.
        others = [sailing for sailing in schedule.json()["sailings"]
                  if sailing["departure_time"] != booking["departure_time"]]
        self.assertTrue(others, schedule)
        sailing = dict(others[0], status_code="OVB", status="ausgebucht")
        self.assertEqual("added", self.step("POST", "/api/watches", {"sailing": sailing}).json()["result"]["action"])
        watch_id = self.state()["watches"][0]["id"]
        self.assertEqual({"deactivated": 1}, self.step("DELETE", "/api/watches/%d" % watch_id).json())
        self.assertEqual("updated", self.step("POST", "/api/watches", {"sailing": sailing}).json()["result"]["action"])

        job = self.step("POST", "/api/bookings/check", {}, status=202)
        final, _ = self.poll_job(job.json()["job_id"], timeout=120)
        self.assertEqual("completed", final.json()["status"], final)
        self.snapshot()
        # Without the Windows Task Scheduler, installing and deleting the task fail.
        self.step("POST", "/api/tasks/install", {"interval_minutes": 60}, status=400)
        self.step("DELETE", "/api/tasks/client", status=400)
        self.step("POST", "/api/credentials/import", {"source_target": self.booking_target}, status=400)
        self.step("POST", "/api/errors/log", {"message": "Fehler nach dem Abruf"})
        self.step("POST", "/api/error-report", {})

        logins_before = self.gateway_endpoints().count("login")
        check = self.run_client_check()
        check_output = check.stdout + check.stderr
        self.assertEqual(0, check.returncode, check_output)
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker.encode(), check.stderr)
        self.assertGreater(self.gateway_endpoints().count("login"), logins_before, "the check signed in")

        self.step("POST", "/api/settings", {"booking_username": DEMO_USER, "booking_password": "",
                                            "booking_history_days": 7, "expert_mode": True})
        state = self.step("GET", "/api/state").json()
        self.assertTrue(state["task_runs"], "the scheduled check recorded its run")
        self.assertTrue(state["settings"]["password_saved"])
        # Failing requests that carry the password: their messages and the
        # log lines of the failures must not take it along.
        settings_body = {"booking_username": DEMO_USER, "booking_password": planted}
        failing = [
            ({"booking_history_days": "viele"}, {}, 400),
            ({"watch_interval_minutes": [planted]}, {}, 400),
            ({}, {"origin": "https://evil.example"}, 403),
            ({}, {"token": planted}, 403),
        ]
        for extra, options, status in failing:
            self.assert_error(self.request("POST", "/api/settings", dict(settings_body, **extra), **options), status)
        cut = json.dumps(settings_body, ensure_ascii=False).encode("utf-8")[:-2]
        for body in (cut, cut + b"\xff\"}", b'[' + cut + b"}"):
            self.answers.append(("POST", "/api/settings", self.raw_post("/api/settings", body)))
            self.assert_error(self.answers[-1][2], 400)
        # Sign-ins with the planted password that the operator refuses or botches.
        scenarios = [default_scenario(planted + "-anders")]
        scenarios += [default_scenario(planted, faults={"login": {"kind": kind}})
                      for kind in ("http_500", "non_json", "missing_token", "refuse")]
        for scenario in scenarios:
            self.simulator.write_scenario(scenario)
            self.assert_error(self.post_json("/api/credentials/test"), 400)
            self.snapshot()
        self.simulator.write_scenario(default_scenario(planted))

        stop_watching()
        reveal = self.post_json("/api/credentials/reveal")
        self.assertEqual({"username": DEMO_USER, "password": planted}, reveal.json(), "the password is stored")
        self.assertTrue(self.gateway_requests(), "the routes went online")
        self.snapshot()

        forms = encoded_forms(planted) | encoded_forms(tail)
        for method, path, response in self.answers:
            if path == "/api/credentials/reveal":
                continue
            with self.subTest(answer="%s %s" % (method, path)):
                for form in forms:
                    self.assertNotIn(form, response.raw)
        names = list(self.seen_files)
        self.assertTrue(any(name.endswith(".sqlite3") for name in names), names)
        self.assertTrue(any("fehlerberichte" in name for name in names), names)
        self.assertIn(os.path.join("logs", "Quellmar.log"), names)
        self.assertIn("faehre_config.json", names)
        for name, contents in sorted(self.seen_files.items()):
            with self.subTest(file=name):
                for content in contents:
                    for form in forms:
                        self.assertNotIn(form, content)
        with self.subTest("program output"):
            self.server.interrupt()
            outputs = [self.server.stderr().encode("utf-8"), "\n".join(self.server.stdout_lines).encode("utf-8"),
                       check_output, "\n".join(self.opener_arguments()).encode("utf-8")]
            for output in outputs:
                for form in forms:
                    self.assertNotIn(form, output)


if __name__ == "__main__":
    unittest.main()
