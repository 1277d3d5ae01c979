# quellmar-explorer from the outside: JSON on standard output with two-space
# indent, German failures on standard error with status 1, usage errors with
# the usage text and status 2, and a scan planned, worked and cut end to end.
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

TIMEOUT = 60


def explorer_binary():
    path = os.environ.get("QUELLMAR_EXPLORER", "")
    if not path and os.environ.get("QUELLMAR_BINARY"):
        path = os.path.join(os.path.dirname(os.environ["QUELLMAR_BINARY"]), "quellmar-explorer")
    if not path or not os.path.isfile(path):
        raise unittest.SkipTest("neither QUELLMAR_EXPLORER nor QUELLMAR_BINARY leads to quellmar-explorer")
    return path


class ExplorerCliTest(unittest.TestCase):
    def setUp(self):
        self.binary = explorer_binary()
        self.root = tempfile.mkdtemp(prefix="quellmar-explorer-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def run_cli(self, *args, env=None):
        environment = dict(os.environ)
        environment["QUELLMAR_DATA_ROOT"] = self.root
        environment.update(env or {})
        done = subprocess.run([self.binary] + list(args), capture_output=True, env=environment, timeout=TIMEOUT)
        stderr = done.stderr.decode("utf-8")
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error"):
            self.assertNotIn(marker, stderr)
        return done.returncode, done.stdout.decode("utf-8"), stderr

    def json_of(self, *args, env=None):
        status, out, err = self.run_cli(*args, env=env)
        self.assertEqual(0, status, err)
        self.assertEqual("", err)
        self.assertTrue(out.endswith("\n"))
        value = json.loads(out)
        # Two-space indent, non-ASCII text as itself.
        self.assertEqual(json.dumps(value, indent=2, ensure_ascii=False) + "\n", out)
        return value

    def test_help_on_every_level(self):
        for args in (["--help"], ["scan", "--help"], ["scan", "create", "--help"], ["db", "backup", "-h"],
                     ["voyage", "--help"], ["update", "check", "--help"], ["query", "--help"]):
            with self.subTest(args):
                status, out, err = self.run_cli(*args)
                self.assertEqual(0, status, err)
                self.assertIn("Aufruf:", out)
                self.assertEqual("", err)

    def test_usage_errors_exit_2_with_the_usage_text(self):
        cases = [
            ([], "Ein Befehl fehlt."),
            (["scan"], "Ein Befehl fehlt."),
            (["scan", "create", "full"], "fehlt"),
            (["db", "status", "--unbekannt"], "Unerwartetes Argument: --unbekannt"),
            (["gibtsnicht"], "Unbekannter Befehl: gibtsnicht"),
            (["scan", "gibtsnicht"], "Unbekannter Befehl: gibtsnicht"),
        ]
        for args, message in cases:
            with self.subTest(args):
                status, out, err = self.run_cli(*args)
                self.assertEqual(2, status, err)
                self.assertEqual("", out)
                self.assertIn("Aufruf:", err)
                self.assertIn(message, err)

    def test_failures_exit_1_with_the_german_message_only(self):
        cases = [
            (["scan", "create", "full", "2025-13-01", "2025-07-02"],
             "\u201e2025-13-01\u201c ist kein gültiges Datum (JJJJ-MM-TT)."),
            (["scan", "show", "unbekannt"], "Scanauftrag nicht gefunden: unbekannt"),
            (["import-legacy", os.path.join(tempfile.gettempdir(), "quellmar-fehlt.json")], "kann nicht gelesen werden"),
            (["decision", "2025-07-01", "DEDAG", "XXX"], "Unbekannte Verbindung."),
        ]
        for args, message in cases:
            with self.subTest(args):
                status, out, err = self.run_cli(*args)
                self.assertEqual(1, status, err)
                self.assertEqual("", out)
                self.assertIn(message, err)
                self.assertNotIn("Aufruf:", err)

    def test_scan_planned_worked_and_cut(self):
        job = self.json_of("scan", "create", "full", "2025-07-01", "2025-07-10")
        self.assertEqual(("full", "pending", 120), (job["scan_kind"], job["status"], job["total_requests"]))
        pending = self.json_of("scan", "pending", job["id"])
        self.assertEqual(list(range(120)), [item["sequence_no"] for item in pending])

        worked = self.json_of("scan", "item", job["id"], "0", "done", "--count", "9", "--attempts", "1")
        self.assertEqual((1, 1, 0), (worked["processed_requests"], worked["successful_requests"],
                                     worked["failed_requests"]))
        self.assertEqual(job["id"], self.json_of("scan", "latest", "--kind", "full")["id"])

        cut = self.json_of("scan", "cut", job["id"], "2025-07-05")
        self.assertEqual("2025-07-04", cut["effective_end_date"])
        self.assertEqual(5 * 12, cut["total_requests"])
        self.assertEqual(cut, self.json_of("scan", "show", job["id"]))

    def test_timetable_queries_on_an_empty_database(self):
        self.assertEqual([], self.json_of("query", "--text", "   ", "--limit", "0"))
        self.assertEqual([], self.json_of("summaries", "--from", "2025-07-01"))
        self.assertEqual([], self.json_of("changes", "--limit", "5"))
        status = self.json_of("status")
        self.assertEqual(0, status["sailings"])
        decision = self.json_of("decision", "2025-07-01", "DEDAG", "DEWYK")
        self.assertTrue(decision["due"])

    def test_voyage_number_decoding(self):
        info = self.json_of("voyage", "info", "f3005 ")
        self.assertEqual(("3005", 3005, 5), (info["digits"], info["numeric"], info["sequence"]))
        self.assertEqual([], self.json_of("voyage", "audit"))

    def test_database_backup_and_restore(self):
        db = os.path.join(self.root, "eigene.sqlite3")
        self.assertTrue(self.json_of("db", "integrity", "--db", db)["ok"])
        backup = self.json_of("db", "backup", "--db", db, "--label", "vor Test", "--dir", self.root)
        self.assertTrue(os.path.isfile(backup["backup"]))
        self.assertRegex(os.path.basename(backup["backup"]), r"^vor-Test-\d{8}-\d{6}\.sqlite3$")
        restored = self.json_of("db", "restore", backup["backup"], "--db", db)
        self.assertTrue(os.path.isfile(restored["safety_backup"]))

    def test_update_check_records_a_failure_without_the_identity(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        env = {"QUELLMAR_UPDATE_INFO_URL": "https://127.0.0.1:%d/version.json" % port}
        decision = self.json_of("update", "check", "--force", env=env)
        self.assertFalse(decision["checked"])
        self.assertIn("installation_id=<installation_id>", decision["error"])
        with open(os.path.join(self.root, "installation-id.txt"), encoding="utf-8") as handle:
            identity = handle.read().strip()
        self.assertRegex(identity, r"^[0-9a-f-]{36}$")
        for name in os.listdir(self.root):
            path = os.path.join(self.root, name)
            if os.path.isfile(path) and name != "installation-id.txt":
                with open(path, "rb") as handle:
                    self.assertNotIn(identity.encode(), handle.read(), name)
        self.assertEqual(decision["error"], self.json_of("update", "decision")["error"])


if __name__ == "__main__":
    unittest.main()
