# The settings file and the reservation database out of reach while the server
# runs: every affected request answers with a sentence naming the problem, and
# the server itself keeps serving and recovers once the file is back.
#
# The tests run as root, for whom file modes mean nothing. A file replaced by a
# folder cannot be read by anyone, and the immutable flag (chattr +i) refuses
# every change even to root; so those two stand in for unreadable and
# read-only files. Where the file system has no immutable flag, the read-only
# cases are skipped.
import os
import re
import shutil
import subprocess
import unittest

from api_harness import ApiTestCase, day

CHATTR = shutil.which("chattr")


def set_immutable(path, on):
    done = subprocess.run([CHATTR, "+i" if on else "-i", path], capture_output=True, timeout=10, check=False)
    return done.returncode == 0


def sold_out(offset=4):
    return {"travel_date": day(offset), "origin": "DEDAG", "destination": "DEWYK", "departure_time": "10:15",
            "status_code": "OVB", "status": "ausgebucht"}


class UnreadableFilesTest(ApiTestCase):
    def setUp(self):
        super().setUp()
        # A first write creates the database, so there is a file to take away.
        self.assertEqual(200, self.post_json("/api/watches", {"sailing": sold_out(3)}).status)

    def immutable(self, path):
        if CHATTR is None or not set_immutable(path, True):
            self.skipTest("no immutable flag on this file system")
        self.addCleanup(set_immutable, path, False)
        return lambda: set_immutable(path, False)

    def replaced_by_folder(self, path):
        """Moves the file aside and puts an empty folder in its place; the undo."""
        aside = path + ".aside"
        os.replace(path, aside)
        os.mkdir(path)

        def undo():
            os.rmdir(path)
            os.replace(aside, path)
        return undo

    def files_below_data_root(self):
        return sorted(os.path.relpath(os.path.join(folder, name), self.data_root)
                      for folder, _, names in os.walk(self.data_root) for name in names)

    def assert_still_serving(self):
        self.assertEqual(200, self.get_json("/api/health").status)
        index = self.get_json("/", origin=None)
        self.assertEqual(200, index.status, index)
        self.assertIn(b"<title>Quellmar</title>", index.body)

    def failed_job_message(self):
        response = self.post_json("/api/bookings/check")
        self.assertEqual(202, response.status, response)
        record = self.poll_job(response.json()["job_id"])[0].json()
        self.assertEqual("failed", record["status"], record)
        return record["error"]

    def failed_client_check_message(self):
        process = self.client_check_process()
        self.assertEqual(1, process.wait(timeout=60))
        with open(process.stderr_path, encoding="utf-8", errors="replace") as handle:
            lines = handle.read().splitlines()
        self.assertTrue(lines and lines[-1].startswith("Prüfung fehlgeschlagen: "), lines)
        return lines[-1][len("Prüfung fehlgeschlagen: "):]

    def test_background_work_fails_with_the_same_message(self):
        cases = [
            ("settings file is a folder", self.config_path,
             "^Die Einstellungsdatei %s kann nicht gelesen werden: Is a directory$" % re.escape(self.config_path)),
            ("database file is a folder", self.db_path, "^unable to open database file$"),
        ]
        for name, path, pattern in cases:
            with self.subTest(name):
                undo = self.replaced_by_folder(path)
                try:
                    self.assertRegex(self.failed_job_message(), pattern)
                    self.assertRegex(self.failed_client_check_message(), pattern)
                    self.assert_still_serving()
                finally:
                    undo()
        # The run that could not read its settings is recorded as failed, with the reason.
        runs = self.query("SELECT success, finished_at, summary FROM task_runs")
        self.assertEqual(1, len(runs), runs)
        self.assertEqual(0, runs[0]["success"])
        self.assertTrue(runs[0]["finished_at"])
        self.assertRegex(runs[0]["summary"], cases[0][2])

    def test_out_of_reach_files(self):
        data_folder = os.path.dirname(self.db_path)
        watch_body = {"sailing": sold_out(5)}
        # name, how the file is taken away, request (method, path, body), expected status, message pattern
        cases = [
            ("settings file is a folder", lambda: self.replaced_by_folder(self.config_path),
             ("GET", "/api/state", None), 400, "^Die Einstellungsdatei %s kann nicht gelesen werden" %
             re.escape(self.config_path)),
            ("settings file is immutable", lambda: self.immutable(self.config_path),
             ("POST", "/api/settings", {"watch_interval_minutes": 60}), 403,
             "^Die Einstellungsdatei %s kann nicht geschrieben werden" % re.escape(self.config_path)),
            ("database file is a folder", lambda: self.replaced_by_folder(self.db_path),
             ("GET", "/api/state", None), 400, "unable to open database file"),
            ("database file is immutable", lambda: self.immutable(self.db_path),
             ("POST", "/api/watches", watch_body), 400, "readonly database"),
            ("data folder is immutable", lambda: self.immutable(data_folder),
             ("POST", "/api/watches", watch_body), 400, "unable to open"),
        ]
        for name, take_away, (method, path, body), status, pattern in cases:
            with self.subTest(name):
                files_before = self.files_below_data_root()
                undo = take_away()
                try:
                    response = self.request(method, path, body)
                    message = self.assert_error(response, status)
                    self.assertRegex(message, pattern)
                    self.assert_still_serving()
                finally:
                    undo()
                # A failed write leaves no temporary file or journal behind.
                self.assertEqual(files_before, self.files_below_data_root())
                # Back in place, the same request goes through without a restart.
                self.assertEqual(200, self.request(method, path, body).status)
                if method == "POST" and path == "/api/watches":
                    self.assertEqual(200, self.request(method, path, body).status)  # toggled back


if __name__ == "__main__":
    unittest.main()
