# Smoke test of the Windows program under Wine, driven from Linux: quellmar.exe
# starts with a throwaway data root, answers on loopback, keeps the Host and
# Origin rules and puts the booking password into the Credential Manager.
# Run by scripts/run-windows-api-smoke.sh, never by the Linux CTest.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_program import WineQuellmar, build_dir  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))
from quellmar_process import free_port  # noqa: E402

ORIGIN_REFUSED = "Diese Browserquelle ist nicht freigegeben."
BOOKING_TARGET = "Quellmar-Persoenliches-Konto"
USER_NAME = "anna.petersen@example.org"
PASSWORD = "F\u00e4hre-Geheim-42"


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
        build_dir()
        # Whatever an earlier run stored must not count for this one.
        remove_stored_credential()
        cls.workdir = tempfile.mkdtemp(prefix="quellmar-wine-smoke-")
        cls.data_root = os.path.join(cls.workdir, "daten")
        os.makedirs(cls.data_root)
        try:
            cls.program = WineQuellmar(free_port(), cls.data_root)
        except BaseException:
            shutil.rmtree(cls.workdir, ignore_errors=True)
            raise
        cls.port = cls.program.port
        cls.process = cls.program.process

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)
        remove_stored_credential()
        print("\nquellmar.exe bereit nach %.1f s" % cls.program.ready_after, file=sys.stderr)

    def request(self, method, path, body=None, host=None, origin=None, token=None):
        return self.program.request(method, path, body, host=host, origin=origin, token=token)

    def own_origin(self):
        return self.program.own_origin()

    def token(self):
        return self.program.token()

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
