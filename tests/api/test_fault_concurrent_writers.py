# Three writers on one reservation database at once: the web server answering
# the front end, its background check of all booked timetables and a scheduled
# --client-check process. SQLite's locking with the busy time-out must keep them
# apart without a request failing, and each writer's work must be in the file.
import time
import unittest
import uuid

from api_harness import CLIENT_TASK_NAME, ApiTestCase, day
from quellmar_process import SANITIZER_MARKERS

# day offset, origin name, destination name, booked departure, origin code, destination code
CHECKED_ROUTES = [(2, "Dagebüll", "Wyk / Föhr", "10:15", "DEDAG", "DEWYK"),
                  (4, "Wyk / Föhr", "Dagebüll", "11:00", "DEWYK", "DEDAG"),
                  (6, "Dagebüll", "Wittdün / Amrum", "8:15", "DEDAG", "DEIAM"),
                  (8, "Wittdün / Amrum", "Dagebüll", "16:00", "DEIAM", "DEDAG"),
                  (10, "Wyk / Föhr", "Wittdün / Amrum", "7:00", "DEWYK", "DEIAM")]
WATCHED = CHECKED_ROUTES[:2]  # the client check refreshes these too, while the job does
# Also checked by the job, while the front end asks for its schedule again and again.
SCHEDULE_ROUTE = (12, "Schlüttsiel", "Hooge", "12:00", "DESLQ", "DEHGE")
WATCHES_PER_ROUTE = 2
RUN_TIMEOUT = 120
LOOP_LIMIT = 400


# The watch the front end toggles lies on a booked day-route, so that the client
# check may meet it (due while it is active) without an error.
def toggled_sailing(offset):
    return {"travel_date": day(offset), "origin": "DEWYK", "destination": "DEIAM", "departure_time": "13:20",
            "status_code": "OVB", "status": "ausgebucht", "voyage_number": "F3010"}


class ConcurrentWritersTest(ApiTestCase):
    def setUp(self):
        super().setUp()
        self.store_demo_account()
        # Every day-route goes online, the most writing; storing the account wrote the settings anew.
        self.write_settings(for_me_mode=True)
        self.bookings = {}
        for route in CHECKED_ROUTES + [SCHEDULE_ROUTE]:
            offset, origin_name, destination_name, booked_time = route[:4]
            self.bookings[route] = self.insert_booking(day(offset), origin_name, destination_name, booked_time)
        # The watched departures are taken from a first fetch of their day-routes.
        installation = str(uuid.uuid4())
        self.watched = []
        for route in WATCHED:
            response = self.post_json("/api/bookings/%d/schedule" % self.bookings[route])
            self.assertEqual(200, response.status, response)
            times = [row["departure_time"] for row in response.json()["sailings"]
                     if row["departure_time"] != route[3]][:WATCHES_PER_ROUTE]
            self.assertEqual(WATCHES_PER_ROUTE, len(times))
            for departure_time in times:
                self.execute(
                    "INSERT INTO availability_watches (installation_id, travel_date, origin, destination, "
                    "departure_time, created_at, updated_at, last_status_code, last_status) "
                    "VALUES (?, ?, ?, ?, ?, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', 'OVB', "
                    "'ausgebucht')", (installation, day(route[0]), route[4], route[5], departure_time))
                self.watched.append((day(route[0]), route[4], route[5], departure_time))

    def expect_ok(self, response, what):
        self.assertEqual(200, response.status, (what, response))
        self.assertNotIn(b"locked", response.body, what)
        return response.json()

    def test_three_writers_at_once(self):
        job_answer = self.post_json("/api/bookings/check")
        self.assertEqual(202, job_answer.status, job_answer)
        job_id = job_answer.json()["job_id"]
        check = self.client_check_process()

        # The front end's own writes while both run: toggles of one watch, the
        # schedule of another booked day-route, and state reads (which initialise).
        toggles, schedules, rounds = [], 0, 0
        job_record = None
        while rounds < LOOP_LIMIT:
            rounds += 1
            result = self.expect_ok(self.post_json("/api/watches", {"sailing": toggled_sailing(10)}), "toggle")
            toggles.append(result["result"]["action"])
            self.expect_ok(self.get_json("/api/state"), "state")
            if rounds % 5 == 1:
                answer = self.expect_ok(self.post_json("/api/bookings/%d/schedule" % self.bookings[SCHEDULE_ROUTE]),
                                        "schedule")
                self.assertTrue(answer["refreshed_online"])
                schedules += 1
            job_record = self.get_json("/api/jobs/" + job_id, origin=None).json()
            if job_record["status"] != "running" and check.poll() is not None:
                break
            time.sleep(0.05)
        self.assertLess(rounds, LOOP_LIMIT, "the job or the check did not end")

        # The check process.
        status = check.wait(timeout=RUN_TIMEOUT)
        with open(check.stderr_path, encoding="utf-8", errors="replace") as handle:
            stderr = handle.read()
        with open(check.stdout_path, encoding="utf-8", errors="replace") as handle:
            stdout = handle.read()
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, stderr)
        self.assertEqual(0, status, stderr)
        # The toggled watch is due too when it happened to be active at the check's start.
        due = len(self.watched)
        self.assertRegex(stdout, r"^(%d|%d) Wünsche geprüft, \d+ Abfahrt(en)? frei geworden, 0 Fehler"
                         % (due, due + 1))
        run = self.query("SELECT * FROM task_runs WHERE task_name = ?", (CLIENT_TASK_NAME,))
        self.assertEqual(1, len(run), run)
        self.assertTrue(run[0]["finished_at"], run)
        self.assertEqual((1, 0), (run[0]["success"], run[0]["error_count"]), run)
        self.assertIn(run[0]["checked_items"], (due, due + 1), run)
        for travel_date, origin, destination, departure_time in self.watched:
            watch = self.query("SELECT last_checked_at, last_status_code FROM availability_watches WHERE "
                               "travel_date = ? AND origin = ? AND destination = ? AND departure_time = ?",
                               (travel_date, origin, destination, departure_time))
            self.assertEqual(1, len(watch), watch)
            self.assertTrue(watch[0]["last_checked_at"] and watch[0]["last_status_code"], watch)

        # The background job.
        self.assertEqual("completed", job_record["status"], job_record)
        result = job_record["result"]
        self.assertEqual([], result["errors"])
        self.assertEqual([], result["cached"])
        booked = sorted((day(route[0]), route[4], route[5]) for route in CHECKED_ROUTES + [SCHEDULE_ROUTE])
        self.assertEqual(booked, sorted((entry["date"], entry["origin"], entry["destination"])
                                        for entry in result["checked"]))
        self.assertTrue(all(entry["sailings"] > 0 for entry in result["checked"]), result)

        # The front end's writes.
        self.assertTrue(toggles, "no request ran beside the others")
        # The first toggle adds the row, every later one ends or re-activates it.
        expected = ["added"] + ["removed", "updated"] * (len(toggles) // 2)
        self.assertEqual(expected[:len(toggles)], toggles)
        toggled = self.query("SELECT active FROM availability_watches WHERE travel_date = ? AND origin = 'DEWYK'",
                             (day(10),))
        self.assertEqual([{"active": len(toggles) % 2}], toggled)
        self.assertGreaterEqual(schedules, 1)

        # Every day-route that was written is whole: its rows are those of its last save.
        coverage = self.query("SELECT * FROM timetable_coverage")
        self.assertEqual(booked, sorted((row["travel_date"], row["origin"], row["destination"]) for row in coverage))
        for row in coverage:
            rows = self.query("SELECT fetched_at FROM sailings WHERE travel_date = ? AND origin = ? AND "
                              "destination = ?", (row["travel_date"], row["origin"], row["destination"]))
            self.assertEqual(row["result_count"], len(rows), row)
            self.assertEqual({row["fetched_at"]}, {entry["fetched_at"] for entry in rows}, row)
        self.assertEqual([{"integrity_check": "ok"}], self.query("PRAGMA integrity_check"))
        self.assertEqual([], [line for line in self.log_lines() if "locked" in line])


if __name__ == "__main__":
    unittest.main()
