# The scheduled check killed without warning at any moment of its run: the
# reservation database must come back whole every time, since the task may be
# stopped by a shutdown or the scheduler at any point of its writes.
import os
import random
import signal
import time
import unittest
import uuid

from api_harness import CLIENT_TASK_NAME, ApiTestCase, day
from quellmar_process import SANITIZER_MARKERS

KILLS = 20
# (day offset, origin name, destination name, booked departure): two booked day-routes
BOOKED = [(3, "Dagebüll", "Wyk / Föhr", "10:15", "DEDAG", "DEWYK"),
          (5, "Wyk / Föhr", "Dagebüll", "11:00", "DEWYK", "DEDAG")]
WATCHES_PER_ROUTE = 3
WATCH_TEXT_COLUMNS = ("installation_id", "travel_date", "origin", "destination", "departure_time", "created_at",
                      "updated_at")
CHANGE_TYPES = {"added", "changed", "removed"}
RUN_TIMEOUT = 60


def seed_of_this_run():
    """QUELLMAR_FAULT_SEED repeats a run; otherwise a fresh seed, printed."""
    text = os.environ.get("QUELLMAR_FAULT_SEED")
    return int(text) if text else random.SystemRandom().randrange(1 << 32)


class ClientCheckKillTest(ApiTestCase):
    def setUp(self):
        super().setUp()
        self.store_demo_account()
        installation = str(uuid.uuid4())
        for offset, origin_name, destination_name, booked_time, origin, destination in BOOKED:
            booking = self.insert_booking(day(offset), origin_name, destination_name, booked_time)
            response = self.post_json("/api/bookings/%d/schedule" % booking)
            self.assertEqual(200, response.status, response)
            times = [row["departure_time"] for row in response.json()["sailings"]
                     if row["departure_time"] != booked_time][:WATCHES_PER_ROUTE]
            self.assertEqual(WATCHES_PER_ROUTE, len(times), response)
            for departure_time in times:
                self.execute(
                    "INSERT INTO availability_watches (installation_id, email_address, travel_date, origin, "
                    "destination, departure_time, interval_minutes, active, created_at, updated_at, "
                    "last_status_code, last_status) VALUES (?, 'demo@quellmar.example', ?, ?, ?, ?, 1440, 1, "
                    "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', 'OVB', 'ausgebucht')",
                    (installation, day(offset), origin, destination, departure_time))

    def make_watches_due(self):
        self.execute("UPDATE availability_watches SET active = 1, last_checked_at = '', last_status_code = 'OVB', "
                     "last_status = 'ausgebucht', became_available_at = '', notification_sent_at = ''")

    def run_to_end(self):
        process = self.client_check_process()
        status = process.wait(timeout=RUN_TIMEOUT)
        with open(process.stderr_path, encoding="utf-8", errors="replace") as handle:
            stderr = handle.read()
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, stderr)
        self.assertEqual(0, status, stderr)

    def assert_whole(self, context):
        """The file passes SQLite's own checks and no row is half-written."""
        connection = self.db()  # a writing connection rolls a hot journal back, as the program's next one would
        try:
            self.assertEqual([("ok",)], [tuple(row) for row in connection.execute("PRAGMA integrity_check")],
                             context)
            self.assertEqual([], [tuple(row) for row in connection.execute("PRAGMA foreign_key_check")], context)
            watches = [dict(row) for row in connection.execute("SELECT * FROM availability_watches")]
            sailings = [dict(row) for row in connection.execute("SELECT * FROM sailings")]
            coverage = [dict(row) for row in connection.execute("SELECT * FROM timetable_coverage")]
            runs = [dict(row) for row in connection.execute("SELECT * FROM task_runs")]
            changes = [dict(row) for row in connection.execute("SELECT * FROM sailing_changes")]
        finally:
            connection.close()

        self.assertEqual(len(BOOKED) * WATCHES_PER_ROUTE, len(watches), context)
        for watch in watches:
            for column in WATCH_TEXT_COLUMNS:
                self.assertTrue(watch[column], (context, column, watch))
            self.assertIn(watch["active"], (0, 1), (context, watch))
            if watch["last_checked_at"]:
                # One status update writes these together.
                self.assertTrue(watch["last_status_code"], (context, watch))
                self.assertIn(watch["updated_at"], (watch["last_checked_at"], watch["notification_sent_at"]),
                              (context, watch))
        # All due watches are updated in one transaction: none of them or every
        # one whose departure is stored.
        stored = {(row["travel_date"], row["origin"], row["destination"], row["departure_time"]) for row in sailings}
        checked = {watch["last_checked_at"] for watch in watches if watch["last_checked_at"]}
        self.assertLessEqual(len(checked), 1, (context, watches))
        if checked:
            for watch in watches:
                if (watch["travel_date"], watch["origin"], watch["destination"], watch["departure_time"]) in stored:
                    self.assertTrue(watch["last_checked_at"], (context, watch))

        # A day-route's rows and its coverage row are written by one save.
        covered = {}
        for row in coverage:
            covered[(row["travel_date"], row["origin"], row["destination"])] = row
        by_route = {}
        for row in sailings:
            by_route.setdefault((row["travel_date"], row["origin"], row["destination"]), []).append(row)
        self.assertEqual(sorted(covered), sorted(by_route), context)
        for route, rows in by_route.items():
            self.assertEqual(covered[route]["result_count"], len(rows), (context, route))
            self.assertEqual({covered[route]["fetched_at"]}, {row["fetched_at"] for row in rows}, (context, route))

        for run in runs:
            self.assertEqual(CLIENT_TASK_NAME, run["task_name"], context)
            self.assertTrue(run["started_at"], (context, run))
            if run["finished_at"]:
                self.assertTrue(run["summary"], (context, run))
            else:  # ended before it could finish: left as the start wrote it
                self.assertEqual((0, 0, 0, 0, ""), (run["success"], run["checked_items"], run["changed_items"],
                                                    run["error_count"], run["summary"]), (context, run))
        for change in changes:
            self.assertIn(change["change_type"], CHANGE_TYPES, (context, change))
            self.assertTrue(change["summary"] and change["changed_at"], (context, change))

    def test_killed_runs_leave_the_database_whole(self):
        seed = seed_of_this_run()
        print("\nkill points from seed %d (QUELLMAR_FAULT_SEED=%d repeats them)" % (seed, seed))
        chooser = random.Random(seed)

        # One whole run shows how long a run lasts here; the kills fall within it.
        self.make_watches_due()
        started = time.monotonic()
        self.run_to_end()
        span = time.monotonic() - started
        self.assert_whole("after a whole run")

        ended_early = 0
        for number in range(1, KILLS + 1):
            self.make_watches_due()
            delay = chooser.uniform(0.0, span)
            process = self.client_check_process()
            time.sleep(delay)
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
            else:
                ended_early += 1
            process.wait(timeout=RUN_TIMEOUT)
            self.assert_whole("kill %d after %.3f s (seed %d)" % (number, delay, seed))

        open_runs = self.query("SELECT COUNT(*) AS n FROM task_runs WHERE finished_at = ''")[0]["n"]
        print("%d of %d kills met an open task run, %d came after the end" % (open_runs, KILLS, ended_early))

        # The file stays usable: the next run goes through and checks every watch.
        self.make_watches_due()
        self.run_to_end()
        self.assert_whole("after the last run")
        self.assertEqual([], self.query("SELECT id FROM availability_watches WHERE last_checked_at = ''"))
        last = self.query("SELECT finished_at, success FROM task_runs ORDER BY id DESC LIMIT 1")[0]
        self.assertTrue(last["finished_at"], last)
        self.assertLess(ended_early, KILLS, "at least one kill met a running check")


if __name__ == "__main__":
    unittest.main()
