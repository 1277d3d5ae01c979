# The background check of all booked timetables: started with 202 and a job id,
# polled without origin or token, its record's field order and final values,
# stored copies served without network, stale ones fetched, and a job that
# fails on unreadable settings after its start was already answered.
import unittest

from api_harness import ISO_STAMP, JOB_ID, ApiTestCase, day, log_entries

JOB_FIELDS = ["id", "label", "status", "processed", "total", "percent", "eta_seconds", "expected_end", "result",
              "error", "started_at", "current_date", "current_route"]
LABEL = "Fahrpläne gebuchter Fahrten werden geprüft"
NOT_FOUND = {"error": "Aufgabe nicht gefunden."}


class JobsRouteTest(ApiTestCase):
    def start_check(self):
        response = self.post_json("/api/bookings/check", {"ignored": True})
        self.assertEqual(202, response.status, response)
        answer = response.json()
        self.assertEqual(["job_id"], list(answer))
        self.assertRegex(answer["job_id"], JOB_ID)
        return answer["job_id"]

    def assert_completed_record(self, response, job_id):
        record = response.json()
        self.assertEqual(JOB_FIELDS, list(record))
        self.assertEqual((job_id, LABEL, "completed", ""), (record["id"], record["label"], record["status"],
                                                            record["error"]))
        text = response.body.decode("utf-8")
        self.assertRegex(text, r'"percent":\s*100\.0[,}]')
        self.assertRegex(text, r'"eta_seconds":\s*0[,}]')
        self.assertNotIn("started_monotonic", text)
        self.assertRegex(record["expected_end"], ISO_STAMP)
        self.assertRegex(record["started_at"], ISO_STAMP)
        self.assertLessEqual(record["started_at"][:19], record["expected_end"][:19])
        return record

    def api_errors(self):
        return [entry for entry in log_entries(self.log_lines()) if entry[:2] == ("ERROR", "Quellmar-WebAPI")]

    def test_without_booked_day_routes(self):
        job_id = self.start_check()
        response, seen = self.poll_job(job_id)
        record = self.assert_completed_record(response, job_id)
        self.assertEqual((0, 0, "", ""), (record["processed"], record["total"], record["current_date"],
                                          record["current_route"]))
        self.assertEqual({"online": {"online_journeys": 0, "journeys_saved": 0}, "booked_route_days": 0,
                          "checked": [], "cached": [], "errors": []}, record["result"])
        self.assertEqual(["online", "booked_route_days", "checked", "cached", "errors"], list(record["result"]))
        for snapshot in seen:
            self.assertNotIn("started_monotonic", snapshot)
        self.assertEqual([], self.gateway_requests())

        # Jobs stay; a second check is a second job.
        second = self.start_check()
        self.assertNotEqual(job_id, second)
        self.poll_job(second)
        self.assert_completed_record(self.get_json("/api/jobs/" + job_id, origin=None), job_id)

    def test_fresh_copies_are_served_and_stale_ones_fetched(self):
        self.store_demo_account()
        self.insert_booking(day(3), "Dagebüll", "Wyk / Föhr", "10:15")
        self.insert_booking(day(3), "Wyk / Föhr", "Dagebüll", "16:15", is_return=1)
        self.insert_booking(day(6), "Dagebüll", "Wittdün / Amrum", "8:15")
        self.insert_booking(day(6), "Helgoland", "Dagebüll")
        self.insert_booking(day(-1), "Dagebüll", "Wyk / Föhr")
        self.stored_day_route(day(3), "DEDAG", "DEWYK", 2)
        self.stored_day_route(day(3), "DEWYK", "DEDAG", 3, times=("11:00",))
        self.stored_day_route(day(6), "DEDAG", "DEIAM", 25)
        self.insert_booking(day(8), "Schlüttsiel", "Langeneß", "12:00")
        job_id = self.start_check()
        response, seen = self.poll_job(job_id)
        record = self.assert_completed_record(response, job_id)
        self.assertEqual((4, 4), (record["processed"], record["total"]))
        self.assertEqual((day(8), "Schlüttsiel → Langeneß"), (record["current_date"], record["current_route"]))
        result = record["result"]
        self.assertEqual(4, result["booked_route_days"])
        self.assertEqual([{"date": day(3), "origin": "DEDAG", "destination": "DEWYK", "sailings": 2},
                          {"date": day(3), "origin": "DEWYK", "destination": "DEDAG", "sailings": 1}],
                         result["cached"])
        self.assertEqual([(day(6), "DEDAG", "DEIAM"), (day(8), "DESLQ", "DE72C")],
                         [(entry["date"], entry["origin"], entry["destination"]) for entry in result["checked"]])
        self.assertTrue(all(entry["sailings"] > 0 for entry in result["checked"]), result["checked"])
        self.assertEqual([], result["errors"])
        self.assertEqual(["enter", "login", "timetable"] * 2, self.gateway_endpoints())

        # While the third day-route is fetched, two of four are done.
        halfway = [snapshot for snapshot in seen if snapshot["status"] == "running" and snapshot["processed"] == 2]
        self.assertTrue(halfway, "a poll during the online fetch sees the progress")
        for snapshot in seen:
            self.assertEqual(JOB_FIELDS[:11], list(snapshot)[:11])
            self.assertIn(snapshot["total"], (0, 4))
        for snapshot in halfway:
            self.assertEqual(JOB_FIELDS, list(snapshot))
            self.assertEqual(50.0, snapshot["percent"])
            self.assertIsInstance(snapshot["eta_seconds"], (int, float))
            self.assertGreaterEqual(snapshot["eta_seconds"], 0)
            self.assertRegex(snapshot["expected_end"], ISO_STAMP)
            self.assertEqual((day(3), "Wyk / Föhr → Dagebüll"), (snapshot["current_date"], snapshot["current_route"]))
            self.assertIsNone(snapshot["result"])

    def test_failing_day_route_is_collected(self):
        # No stored account: the one stale day-route fails, the job does not.
        self.insert_booking(day(4), "Dagebüll", "Wyk / Föhr", "10:15")
        response, _ = self.poll_job(self.start_check())
        record = response.json()
        self.assertEqual("completed", record["status"], record)
        self.assertEqual(["%s DEDAG-DEWYK: Kein gespeicherter Zugang für %s gefunden." % (day(4), self.booking_target)],
                         record["result"]["errors"])
        self.assertEqual((1, 1), (record["processed"], record["total"]))

    def test_unreadable_settings_fail_the_job_after_202(self):
        self.token()
        with open(self.config_path, "w", encoding="utf-8") as handle:
            handle.write("{\"booking_history_days\": 7,")
        state = self.get_json("/api/state")
        settings_error = self.assert_error(state, 400)
        logged_before = len(self.api_errors())
        job_id = self.start_check()
        response, _ = self.poll_job(job_id)
        record = response.json()
        self.assertEqual("failed", record["status"], record)
        self.assertEqual(settings_error, record["error"])
        self.assertEqual((None, 0, 0), (record["result"], record["processed"], record["total"]))
        self.assertNotIn("current_date", record, "no progress report was made")
        self.assertNotIn("started_monotonic", record)
        self.assertEqual(logged_before + 1, len(self.api_errors()), "one ERROR line for the failed job")

    def test_unknown_jobs(self):
        cases = [
            ("empty id", "/api/jobs/"),
            ("never issued", "/api/jobs/AAAAAAAAAAAAAAAA"),
            ("a path below an id", "/api/jobs/AAAAAAAAAAAAAAAA/x"),
        ]
        for name, path in cases:
            with self.subTest(name):
                response = self.get_json(path, origin=None)
                self.assertEqual(404, response.status, response)
                self.assertEqual(NOT_FOUND, response.json())

    def test_job_route_needs_neither_origin_nor_token(self):
        job_id = self.start_check()
        self.poll_job(job_id)
        response = self.get_json("/api/jobs/" + job_id, origin="https://fremde-seite.example")
        self.assertEqual(200, response.status, response)
        self.assertIsNone(response.header("Access-Control-Allow-Origin"))
        self.assertEqual(job_id, response.json()["id"])


if __name__ == "__main__":
    unittest.main()
