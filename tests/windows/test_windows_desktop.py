# The desktop hand-offs of quellmar.exe under Wine: the start page through
# ShellExecuteW, the error report's mail draft through the mailto handler or
# a Thunderbird found under Program Files (a recording stand-in .exe). Wine's
# browser bridge is pointed at recording stand-ins in the private prefix.
# Run by scripts/run-windows-api-smoke.sh.
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_program import WineQuellmar, build_dir, windows_path  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "api"))
from quellmar_process import free_port  # noqa: E402

SUPPORT_MAIL = "hilfe@quellmar.example"
MAIL_SUBJECT = "Quellmar - Fehlerbericht"
HANDOFF_TIMEOUT = 60.0
BRIDGE_KEY = "HKCU\\Software\\Wine\\WineBrowser"


def wine_reg(*arguments):
    subprocess.run(["wine", "reg"] + list(arguments), capture_output=True, timeout=60, check=True)


def wait_for_file(path, timeout=HANDOFF_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.2)  # the writer may not be done yet
            with open(path, "rb") as handle:
                return handle.read()
        time.sleep(0.1)
    raise AssertionError("nothing was handed to %s within %.0f s" % (path, timeout))


class WindowsDesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build_dir()
        cls.workdir = tempfile.mkdtemp(prefix="quellmar-wine-desktop-")
        cls.records = {}
        stand_ins = {}
        for role in ("Browsers", "Mailers"):
            record = os.path.join(cls.workdir, role.lower() + ".txt")
            script = os.path.join(cls.workdir, role.lower() + ".sh")
            with open(script, "w", encoding="utf-8") as handle:
                handle.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n" % record)
            os.chmod(script, stat.S_IRWXU)
            cls.records[role] = record
            stand_ins[role] = script
        for role, script in stand_ins.items():
            wine_reg("add", BRIDGE_KEY, "/v", role, "/t", "REG_SZ", "/d", script, "/f")
        prefix = os.environ["WINEPREFIX"]
        cls.thunderbird_dir = os.path.join(prefix, "drive_c", "Program Files", "Mozilla Thunderbird")

    @classmethod
    def tearDownClass(cls):
        for role in ("Browsers", "Mailers"):
            subprocess.run(["wine", "reg", "delete", BRIDGE_KEY, "/v", role, "/f"], capture_output=True, timeout=60)
        shutil.rmtree(cls.thunderbird_dir, ignore_errors=True)
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        for record in self.records.values():
            if os.path.exists(record):
                os.remove(record)
        self.data_root = tempfile.mkdtemp(prefix="daten-", dir=self.workdir)

    def start(self, env=None, **options):
        program = WineQuellmar(free_port(), self.data_root, dict({"QUELLMAR_SUPPORT_MAIL": SUPPORT_MAIL}, **(env or {})),
                               **options)
        self.addCleanup(program.stop)
        return program

    def error_report(self, program):
        answer = program.post("/api/error-report")
        self.assertEqual(200, answer.status, answer)
        report = answer.json()["report"]
        folder = windows_path(os.path.join(self.data_root, "logs", "fehlerberichte"))
        self.assertTrue(report.lower().startswith(folder.lower() + "\\"), report)
        return answer.json()

    def test_start_page_opens_through_the_shell(self):
        program = self.start(browser=True)
        opened = wait_for_file(self.records["Browsers"]).decode("utf-8").splitlines()
        self.assertEqual(["http://127.0.0.1:%d/" % program.port], opened)

    def test_error_report_without_thunderbird_goes_to_the_mailto_handler(self):
        shutil.rmtree(self.thunderbird_dir, ignore_errors=True)
        program = self.start()
        answer = self.error_report(program)
        self.assertIs(False, answer["attached"])
        (mailto,) = wait_for_file(self.records["Mailers"]).decode("utf-8").splitlines()
        prefix = "mailto:%s?subject=%s&body=" % (SUPPORT_MAIL, quote(MAIL_SUBJECT, safe="/"))
        self.assertTrue(mailto.startswith(prefix), mailto)
        self.assertTrue(mailto.endswith(quote("\nBericht: " + answer["report"], safe="/")), mailto)

    def test_error_report_with_thunderbird_attaches_the_file(self):
        os.makedirs(self.thunderbird_dir, exist_ok=True)
        shutil.copy(os.path.join(build_dir(), "tests", "quellmar_echo_child.exe"),
                    os.path.join(self.thunderbird_dir, "thunderbird.exe"))
        self.addCleanup(shutil.rmtree, self.thunderbird_dir, True)
        record = os.path.join(self.workdir, "thunderbird.txt")
        program = self.start(env={"QUELLMAR_ECHO_CHILD_RECORD": windows_path(record)})
        answer = self.error_report(program)
        self.assertIs(True, answer["attached"])
        arguments = wait_for_file(record).decode("utf-8").split("\0")[:-1]
        self.assertEqual("-compose", arguments[0])
        self.assertEqual(2, len(arguments), arguments)
        compose = arguments[1]
        self.assertTrue(compose.startswith("to='%s',subject='%s',body='" % (SUPPORT_MAIL, MAIL_SUBJECT)), compose)
        uri = "file:///" + answer["report"].replace("\\", "/")
        self.assertTrue(compose.endswith("',attachment='%s'" % uri.replace(" ", "%20")), compose)


if __name__ == "__main__":
    unittest.main()
