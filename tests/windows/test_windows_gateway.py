# quellmar.exe under Wine against the operator simulator on Linux: WinHTTP
# with the extra CA bundle of QUELLMAR_CA_FILE signs in and imports, and every
# bundle that cannot vouch for the simulator stops the request before a form
# (with the password) is sent. Run by scripts/run-windows-api-smoke.sh.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_program import WineQuellmar, build_dir, windows_path  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "api"))
from quellmar_process import free_port  # noqa: E402
from test_gateway_sim import Simulator  # noqa: E402

BOOKING_TARGET = "Quellmar-Persoenliches-Konto"
USER = "demo@quellmar.example"
PASSWORD = "F\u00e4hre-Wine-\U0001F6A2-7"
CLIENT_NUMBER = "4711023"


def remove_stored_credential():
    subprocess.run(["wine", "reg", "delete",
                    "HKCU\\Software\\Wine\\Credential Manager\\Generic: " + BOOKING_TARGET, "/f"],
                   capture_output=True, timeout=60)


def scenario():
    return {"seed": 7, "sold_out_percent": 30,
            "accounts": [{"name": USER, "password": PASSWORD, "client_number": CLIENT_NUMBER, "bookings": "demo"}]}


def journal_lines(simulator):
    if not os.path.exists(simulator.journal_path):
        return []
    with open(simulator.journal_path, "rb") as handle:
        return handle.read().splitlines()


class WindowsGatewayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build_dir()
        remove_stored_credential()
        cls.workdir = tempfile.mkdtemp(prefix="quellmar-wine-gateway-")
        cls.data_root = os.path.join(cls.workdir, "daten")
        os.makedirs(cls.data_root)
        os.makedirs(os.path.join(cls.workdir, "sim"))
        os.makedirs(os.path.join(cls.workdir, "fremd"))
        cls.simulator = Simulator(os.path.join(cls.workdir, "sim"), scenario())
        # Another throwaway CA: a bundle that is readable but vouches for nobody here.
        stranger = Simulator(os.path.join(cls.workdir, "fremd"), scenario())
        stranger.stop()
        cls.stranger_ca = stranger.ca_path
        # Wine's certificate name check does not match IP addresses; the
        # simulator's certificate also names localhost.
        cls.gateway = "https://localhost:%d" % cls.simulator.port

    @classmethod
    def tearDownClass(cls):
        cls.simulator.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)
        remove_stored_credential()

    def start(self, ca_file):
        program = WineQuellmar(free_port(), self.data_root, {
            "QUELLMAR_GATEWAY_URL": self.gateway, "QUELLMAR_PORTAL_ORIGIN": self.gateway,
            "QUELLMAR_CA_FILE": ca_file})
        self.addCleanup(program.stop)
        return program

    def assert_password_nowhere(self, program):
        """Only the Credential Manager holds it: not the data root, not the program's output."""
        program.stop()
        self.assertNotIn(PASSWORD, "\n".join(program.output))
        for folder, _, files in os.walk(self.data_root):
            for name in files:
                with open(os.path.join(folder, name), "rb") as handle:
                    self.assertNotIn(PASSWORD.encode("utf-8"), handle.read(), name)

    def store_account(self, program):
        saved = program.post("/api/settings", {"booking_username": USER, "booking_password": PASSWORD,
                                               "booking_history_days": 7, "watch_interval_minutes": 1440})
        self.assertEqual(200, saved.status, saved)

    def test_signs_in_and_imports_with_the_simulators_bundle(self):
        # The simulator's CA second in the file: every certificate of a bundle counts.
        bundle = os.path.join(self.workdir, "bundle.pem")
        with open(bundle, "wb") as out:
            for part in (self.stranger_ca, self.simulator.ca_path):
                with open(part, "rb") as handle:
                    out.write(handle.read())
        program = self.start(windows_path(bundle))
        self.store_account(program)

        tested = program.post("/api/credentials/test")
        self.assertEqual(200, tested.status, tested)
        self.assertIs(True, tested.json()["ok"])
        self.assertEqual(5, tested.json()["bookings_seen"])

        imported = program.post("/api/bookings/read-online")
        self.assertEqual(200, imported.status, imported)
        result = imported.json()["result"]
        self.assertEqual((5, 7, 7), (result["online_bookings"], result["online_journeys"],
                                     result["journeys_saved"]))
        numbers = {booking["booking_number"] for booking in imported.json()["bookings"]}
        self.assertIn("WDR%s-0001" % CLIENT_NUMBER, numbers)

        endpoints = [line for line in journal_lines(self.simulator) if b'"endpoint":"login"' in line]
        self.assertEqual(2, len(endpoints), "one sign-in per request")
        self.assert_password_nowhere(program)

    def test_bundles_that_cannot_vouch_stop_before_the_form(self):
        empty = os.path.join(self.workdir, "leer.pem")
        with open(empty, "w", encoding="utf-8") as handle:
            handle.write("kein Zertifikat\n")
        refused = "Das Zertifikat von %s/enter/enter wurde nicht anerkannt (" % self.gateway
        cases = [
            # bundle, expected start of the message
            (self.stranger_ca, refused),
            (os.path.join(self.workdir, "fehlt.pem"),
             "Die Zertifikatsdatei %s konnte nicht gelesen werden." % windows_path(
                 os.path.join(self.workdir, "fehlt.pem"))),
            (empty, "Die Zertifikatsdatei %s konnte nicht gelesen werden." % windows_path(empty)),
        ]
        for bundle, message in cases:
            with self.subTest(bundle=os.path.basename(bundle)):
                before = len(journal_lines(self.simulator))
                program = self.start(windows_path(bundle))
                if not program.request("GET", "/api/state").json()["settings"]["password_saved"]:
                    self.store_account(program)
                for path in ("/api/credentials/test", "/api/bookings/read-online"):
                    answer = program.post(path)
                    self.assertEqual(400, answer.status, answer)
                    self.assertTrue(answer.json()["error"].startswith(message), answer.json())
                self.assertEqual(before, len(journal_lines(self.simulator)), "no request reached the gateway")
                self.assert_password_nowhere(program)


if __name__ == "__main__":
    unittest.main()
