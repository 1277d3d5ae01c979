# Smoke test of the Windows program under Wine, driven from Linux: quellmar.exe
# starts with a throwaway data root, answers on loopback, keeps the Host and
# Origin rules and puts the booking password into the Credential Manager.
# Run by scripts/run-windows-api-smoke.sh, never by the Linux CTest.
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))
from quellmar_process import exchange, free_port, request_bytes  # noqa: E402

READY_TIMEOUT = 90.0  # a cold Wine start takes a while
STOP_TIMEOUT = 20.0
ORIGIN_REFUSED = "Diese Browserquelle ist nicht freigegeben."
BOOKING_TARGET = "Quellmar-Persoenliches-Konto"
USER_NAME = "anna.petersen@example.org"
PASSWORD = "F\u00e4hre-Geheim-42"


def build_dir():
    folder = os.environ.get("QUELLMAR_WINDOWS_BUILD_DIR", "")
    if not folder or not os.path.isfile(os.path.join(folder, "quellmar.exe")):
        raise unittest.SkipTest("QUELLMAR_WINDOWS_BUILD_DIR does not hold quellmar.exe")
    return folder


def windows_path(unix_path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# Where Wine keeps a generic credential of the prefix.
CREDENTIAL_KEY = "HKCU\\Software\\Wine\\Credential Manager\\Generic: " + BOOKING_TARGET


def stored_credential():
    """The booking credential's registry entry as `wine reg` lists it; empty when missing."""
    listing = subprocess.run(["wine", "reg", "query", CREDENTIAL_KEY], capture_output=True, timeout=60)
    return listing.stdout.decode("utf-8", "replace") if listing.returncode == 0 else ""


def remove_stored_credential():
    subprocess.run(["wine", "reg", "delete", CREDENTIAL_KEY, "/f"], capture_output=True, timeout=60)


class WindowsApiSmokeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = build_dir()
        # Whatever an earlier run stored must not count for this one.
        remove_stored_credential()
        cls.workdir = tempfile.mkdtemp(prefix="quellmar-wine-smoke-")
        cls.data_root = os.path.join(cls.workdir, "daten")
        os.makedirs(cls.data_root)
        cls.port = free_port()
        env = dict(os.environ)
        env["QUELLMAR_DATA_ROOT"] = windows_path(cls.data_root)
        env.pop("QUELLMAR_PRIVATE_NETWORK_SUFFIX", None)
        cls.started = time.monotonic()
        cls.process = subprocess.Popen(
            ["wine", os.path.join(folder, "quellmar.exe"), "--no-browser", "--port", str(cls.port)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        cls.lines = queue.Queue()
        threading.Thread(target=cls._read_output, daemon=True).start()
        cls.output = []
        deadline = time.monotonic() + READY_TIMEOUT
        while time.monotonic() < deadline:
            try:
                line = cls.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            cls.output.append(line)
            if line.startswith("API bereit: http://127.0.0.1:%d/api/health" % cls.port):
                cls.ready_after = time.monotonic() - cls.started
                return
        cls._stop()
        raise AssertionError("quellmar.exe did not get ready: %r" % cls.output)

    @classmethod
    def _read_output(cls):
        for raw in cls.process.stdout:
            cls.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        cls.lines.put(None)

    @classmethod
    def _stop(cls):
        if cls.process.poll() is None:
            os.kill(cls.process.pid, signal.SIGTERM)
            try:
                cls.process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.kill(cls.process.pid, signal.SIGKILL)
                cls.process.wait(STOP_TIMEOUT)
        shutil.rmtree(cls.workdir, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        cls._stop()
        remove_stored_credential()
        print("\nquellmar.exe bereit nach %.1f s" % cls.ready_after, file=sys.stderr)

    def request(self, method, path, body=None, host=None, origin=None, token=None):
        host = "127.0.0.1:%d" % self.port if host is None else host
        headers = [("Host", host), ("Origin", origin)]
        payload = b""
        if method == "POST":
            payload = json.dumps(body or {}).encode("utf-8")
            headers += [("X-Faehre-Token", token), ("Content-Type", "application/json"),
                        ("Content-Length", str(len(payload)))]
        return exchange(self.port, request_bytes(method, path, headers, payload))

    def own_origin(self):
        return "http://127.0.0.1:%d" % self.port

    def token(self):
        state = self.request("GET", "/api/state")
        self.assertEqual(200, state.status, state)
        return state.json()["csrf_token"]

    def test_health_answers(self):
        health = self.request("GET", "/api/health")
        self.assertEqual(200, health.status, health)
        self.assertIs(True, health.json()["ok"])
        self.assertIsNone(self.process.poll(), "the program keeps running")

    def test_host_and_origin_rules(self):
        port = self.port
        cases = [
            # method, path, Host, Origin, use the token, expected status, expected error
            ("GET", "/api/health", "localhost:%d" % port, None, False, 200, None),
            ("GET", "/api/health", "evil.example:%d" % port, None, False, 403, ORIGIN_REFUSED),
            ("GET", "/api/health", "127.0.0.1:80", None, False, 403, ORIGIN_REFUSED),
            ("GET", "/api/state", "evil.example:%d" % port, self.own_origin(), False, 403, ORIGIN_REFUSED),
            ("POST", "/api/settings", None, "https://evil.example", True, 403, ORIGIN_REFUSED),
            ("POST", "/api/settings", None, "http://[::1]:%d" % port, True, 403, ORIGIN_REFUSED),
        ]
        for method, path, host, origin, with_token, status, error in cases:
            with self.subTest(method=method, path=path, host=host, origin=origin):
                token = self.token() if with_token else None
                answer = self.request(method, path, {"booking_history_days": 3}, host=host, origin=origin,
                                      token=token)
                self.assertEqual(status, answer.status, answer)
                if error is not None:
                    self.assertEqual({"error": error}, answer.json())
        # The own origin is answered with the CORS headers.
        allowed = self.request("GET", "/api/health", origin=self.own_origin())
        self.assertEqual(200, allowed.status, allowed)
        self.assertEqual(self.own_origin(), allowed.header("Access-Control-Allow-Origin"))

    def test_settings_keep_the_password_in_the_credential_manager(self):
        body = {"booking_username": USER_NAME, "booking_password": PASSWORD,
                "booking_history_days": 7, "watch_interval_minutes": 1440}
        saved = self.request("POST", "/api/settings", body, origin=self.own_origin(), token=self.token())
        self.assertEqual(200, saved.status, saved)

        state = self.request("GET", "/api/state")
        self.assertEqual(200, state.status, state)
        settings = state.json()["settings"]
        self.assertEqual(USER_NAME, settings["booking_username"])
        self.assertIs(True, settings["password_saved"])
        self.assertNotIn(PASSWORD.encode("utf-8"), state.body)

        # The password lives in the Credential Manager, never in the data root.
        credential = stored_credential()
        self.assertIn("UserName    REG_SZ    " + USER_NAME, credential)
        self.assertIn("Password    REG_BINARY", credential)
        for folder, _, files in os.walk(self.data_root):
            for name in files:
                with open(os.path.join(folder, name), "rb") as handle:
                    self.assertNotIn(PASSWORD.encode("utf-8"), handle.read(), name)


if __name__ == "__main__":
    unittest.main()
