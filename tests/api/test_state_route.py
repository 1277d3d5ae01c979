# The state document the front end loads first: its field order, the app and
# settings blocks, the account setup, the interval choice, the task-run history
# of expert mode and the active watches of this installation only.
import datetime
import unittest
import uuid

from api_harness import CLIENT_TASK_NAME, DEMO_USER, TOKEN, ApiTestCase, day, now_iso

STATE_FIELDS = ["app", "csrf_token", "bookings", "watches", "tasks", "task_runs", "settings", "account_setup",
                "intervals"]
SETTINGS_FIELDS = ["booking_username", "password_saved", "booking_history_days", "watch_interval_minutes",
                   "credential_source", "credential_target", "expert_mode", "for_me_mode"]
INTERVALS = [(1440, "1 Tag"), (720, "12 Stunden"), (360, "6 Stunden"), (180, "3 Stunden"), (120, "2 Stunden"),
             (60, "1 Stunde"), (30, "30 Minuten"), (20, "20 Minuten"), (10, "10 Minuten")]
WATCH_FIELDS = ["id", "installation_id", "email_address", "travel_date", "origin", "destination", "departure_time",
                "interval_minutes", "active", "created_at", "updated_at", "last_checked_at", "last_status_code",
                "last_status", "became_available_at", "notification_sent_at"]
TASK_RUN_FIELDS = ["id", "task_name", "started_at", "finished_at", "success", "checked_items", "changed_items",
                   "error_count", "summary"]


class StateDocumentTest(ApiTestCase):
    settings_overrides = {"booking_history_days": 21, "watch_interval_minutes": 180}

    def test_fields_in_order_with_app_settings_and_intervals(self):
        state = self.state()
        self.assertEqual(STATE_FIELDS, list(state))
        app = state["app"]
        self.assertEqual(["name", "version", "installation_id", "today"], list(app))
        self.assertEqual("Quellmar", app["name"])
        self.assertEqual("2.9.5", app["version"])
        self.assertEqual(str(uuid.UUID(app["installation_id"])), app["installation_id"])
        self.assertIn(app["today"], {datetime.date.today().isoformat(), day(1)})
        self.assertRegex(state["csrf_token"], TOKEN)
        self.assertEqual(state["csrf_token"], self.state()["csrf_token"], "the token never changes")
        self.assertEqual([], state["bookings"])
        self.assertEqual([], state["watches"])
        self.assertEqual([], state["tasks"])
        self.assertEqual([], state["task_runs"])
        self.assertEqual(SETTINGS_FIELDS, list(state["settings"]))
        self.assertEqual({"booking_username": "", "password_saved": False, "booking_history_days": 21,
                          "watch_interval_minutes": 180,
                          "credential_source": "Windows-Anmeldeinformationsverwaltung",
                          "credential_target": self.booking_target, "expert_mode": False, "for_me_mode": False},
                         state["settings"])
        self.assertEqual([{"minutes": minutes, "label": label} for minutes, label in INTERVALS],
                         state["intervals"])
        self.assertEqual(["minutes", "label"], list(state["intervals"][0]))

    def test_account_setup_follows_the_stored_credential(self):
        before = self.state()
        self.assertEqual({"complete": False, "credential_candidates": []}, before["account_setup"])
        self.assertEqual(["complete", "credential_candidates"], list(before["account_setup"]))
        self.store_demo_account()
        after = self.state()
        self.assertEqual({"complete": True, "credential_candidates": []}, after["account_setup"])
        self.assertEqual(DEMO_USER, after["settings"]["booking_username"])
        self.assertIs(True, after["settings"]["password_saved"])
        self.assertNotIn(self.demo_password, after_text(self.answers[-1][2]))

    def test_settings_file_is_read_afresh(self):
        self.state()
        self.write_settings(booking_history_days=3, watch_interval_minutes=30, expert_mode=True, for_me_mode=True)
        settings = self.state()["settings"]
        self.assertEqual((3, 30, True, True), (settings["booking_history_days"], settings["watch_interval_minutes"],
                                               settings["expert_mode"], settings["for_me_mode"]))

    def test_unreadable_settings_fail_the_document(self):
        self.token()
        self.write_settings(booking_history_days=5000)
        response = self.get_json("/api/state")
        self.assert_error(response, 400, "Die Zahl der sichtbaren vergangenen Tage muss zwischen 0 und 3650 liegen.")

    def test_watches_only_active_ones_of_this_installation(self):
        installation = self.state()["app"]["installation_id"]
        stamp = now_iso()
        rows = [
            (installation, day(4), "DEDAG", "DEWYK", "10:15", 1),
            (installation, day(4), "DEDAG", "DEWYK", "12:15", 0),
            (str(uuid.uuid4()), day(4), "DEDAG", "DEWYK", "14:15", 1),
            (installation, day(2), "DEWYK", "DEDAG", "09:05", 1),
        ]
        for owner, travel_date, origin, destination, clock, active in rows:
            self.execute("INSERT INTO availability_watches (installation_id, email_address, travel_date, origin, "
                         "destination, departure_time, interval_minutes, active, created_at, updated_at, "
                         "last_status_code, last_status) VALUES (?, '', ?, ?, ?, ?, 60, ?, ?, ?, 'OVB', 'ausgebucht')",
                         (owner, travel_date, origin, destination, clock, active, stamp, stamp))
        watches = self.state()["watches"]
        self.assertEqual([(day(2), "09:05"), (day(4), "10:15")],
                         [(watch["travel_date"], watch["departure_time"]) for watch in watches])
        for watch in watches:
            self.assertEqual(WATCH_FIELDS, list(watch))
            self.assertEqual(installation, watch["installation_id"])
            self.assertEqual(1, watch["active"])
            self.assertEqual(60, watch["interval_minutes"])


class TaskRunHistoryTest(ApiTestCase):
    def insert_runs(self):
        base = datetime.datetime(2026, 1, 1, 6, 0).astimezone()
        for number in range(60):
            started = (base + datetime.timedelta(hours=number)).replace(microsecond=0).isoformat()
            self.execute("INSERT INTO task_runs (task_name, started_at, finished_at, success, checked_items, "
                         "changed_items, error_count, summary) VALUES (?, ?, ?, 1, ?, 0, 0, ?)",
                         (CLIENT_TASK_NAME, started, started, number, "Lauf %d" % number))
        self.execute("INSERT INTO task_runs (task_name, started_at) VALUES ('Andere-Aufgabe', '2030-01-01T00:00:00+00:00')")

    def test_history_only_in_expert_mode_newest_first_at_most_50(self):
        self.insert_runs()
        self.assertEqual([], self.state()["task_runs"])
        self.write_settings(expert_mode=True)
        runs = self.state()["task_runs"]
        self.assertEqual(50, len(runs))
        self.assertEqual(TASK_RUN_FIELDS, list(runs[0]))
        self.assertEqual(["Lauf %d" % number for number in range(59, 9, -1)], [run["summary"] for run in runs])
        self.assertEqual({CLIENT_TASK_NAME}, {run["task_name"] for run in runs})
        self.assertEqual(59, runs[0]["checked_items"])


def after_text(response):
    return response.body.decode("utf-8")


if __name__ == "__main__":
    unittest.main()
