# The portable zip unpacked as a user would: quellmar.exe serves the front end
# from the webapp_static beside it and keeps its data in its own folder, or in
# the folder above a "release" folder that holds the settings. Run by
# scripts/run-windows-api-smoke.sh after scripts/package-windows.sh.
import glob
import json
import os
import shutil
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_program import WineQuellmar  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "api"))
from quellmar_process import free_port  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
DEFAULT_SETTINGS = {"schedule_credential_target": "Quellmar-Fahrplankonto",
                    "booking_credential_target": "Quellmar-Persoenliches-Konto",
                    "booking_history_days": 7, "watch_interval_minutes": 1440,
                    "expert_mode": False, "for_me_mode": False}


def package_path():
    path = os.environ.get("QUELLMAR_WINDOWS_PACKAGE", "")
    if not path:
        found = sorted(glob.glob(os.path.join(ROOT, "dist", "quellmar-*-windows-x64.zip")))
        path = found[-1] if found else ""
    if not os.path.isfile(path):
        raise unittest.SkipTest("no Windows package (scripts/package-windows.sh writes one)")
    return path


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as handle:
        for line in handle:
            if line.startswith("project(Quellmar VERSION "):
                return line.split()[2]
    raise AssertionError("no version in CMakeLists.txt")


class WindowsPackageTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quellmar-wine-package-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.zip = package_path()

    def unpack(self, into):
        """The package's one folder, unpacked and renamed to `into`."""
        staging = tempfile.mkdtemp(dir=self.workdir)
        with zipfile.ZipFile(self.zip) as archive:
            archive.extractall(staging)
        (folder,) = os.listdir(staging)
        os.makedirs(os.path.dirname(into), exist_ok=True)
        shutil.move(os.path.join(staging, folder), into)
        return into

    def start(self, folder):
        program = WineQuellmar(free_port(), None, executable=os.path.join(folder, "quellmar.exe"),
                               log_dir=self.workdir)
        self.addCleanup(program.stop)
        return program

    def test_contents(self):
        name = "quellmar-%s-windows-x64" % version()
        self.assertEqual(name + ".zip", os.path.basename(self.zip))
        with zipfile.ZipFile(self.zip) as archive:
            names = set(archive.namelist())
            for member in ("quellmar.exe", "quellmar-explorer.exe", "LIESMICH.txt", "webapp_static/index.html",
                           "webapp_static/sw.js", "webapp_static/manifest.webmanifest"):
                self.assertIn(name + "/" + member, names)
            self.assertFalse([entry for entry in names if not entry.startswith(name + "/")], "one folder")
            self.assertFalse([entry for entry in names if entry.lower().endswith(".dll")], "no DLL to ship")
            readme = archive.read(name + "/LIESMICH.txt").decode("utf-8")
        self.assertIn("Quellmar %s" % version(), readme)
        self.assertNotIn("@VERSION@", readme)
        self.assertEqual(readme.count("\n"), readme.count("\r\n"), "CR LF throughout")
        for topic in ("quellmar.exe", "faehre_config.json", "Anmeldeinformationsverwaltung", "Einrichten"):
            self.assertIn(topic, readme)

    def test_code_and_data_root_are_the_programs_folder(self):
        folder = self.unpack(os.path.join(self.workdir, "Quellmar"))
        program = self.start(folder)

        page = program.request("GET", "/")
        self.assertEqual(200, page.status, page)
        with open(os.path.join(folder, "webapp_static", "index.html"), "rb") as handle:
            self.assertEqual(handle.read(), page.body)

        saved = program.post("/api/settings", {"booking_history_days": 9, "watch_interval_minutes": 1440})
        self.assertEqual(200, saved.status, saved)
        with open(os.path.join(folder, "faehre_config.json"), "rb") as handle:
            settings = handle.read()
        self.assertIn(b'"booking_history_days": 9', settings)
        self.assertEqual(settings.count(b"\n"), settings.count(b"\r\n"), "the platform's line ends")
        self.assertTrue(os.path.isfile(os.path.join(folder, "logs", "Quellmar.log")))
        self.assertTrue(os.path.isdir(os.path.join(folder, "data")))

    def test_release_folder_uses_the_settings_above_it(self):
        cases = [
            # folder name, settings file above it, where the data goes
            ("Release", True, "parent"),
            ("release", False, "own"),
            ("releases", True, "own"),
        ]
        for name, settings_above, expected in cases:
            with self.subTest(folder=name, settings_above=settings_above):
                parent = os.path.join(self.workdir, "%s-%s" % (name, settings_above))
                folder = self.unpack(os.path.join(parent, name))
                if settings_above:
                    with open(os.path.join(parent, "faehre_config.json"), "w", encoding="utf-8",
                              newline="\r\n") as handle:
                        json.dump(dict(DEFAULT_SETTINGS, booking_history_days=11), handle, indent=2)
                program = self.start(folder)
                state = program.request("GET", "/api/state")
                self.assertEqual(200, state.status, state)
                days = state.json()["settings"]["booking_history_days"]
                data_root = parent if expected == "parent" else folder
                self.assertEqual(11 if expected == "parent" else 7, days)
                self.assertTrue(os.path.isfile(os.path.join(data_root, "logs", "Quellmar.log")))
                other = folder if expected == "parent" else parent
                self.assertFalse(os.path.exists(os.path.join(other, "logs")), "nothing written elsewhere")
                # The front end still comes from the program's own folder.
                self.assertEqual(200, program.request("GET", "/").status)
                program.stop()  # one instance at a time: the named mutex


if __name__ == "__main__":
    unittest.main()
