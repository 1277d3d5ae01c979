# The operator's gateway misbehaving under every online operation of the web
# bridge: each failure reaches the front end as the client's message, and not a
# stored journey, departure, coverage row or import run changes because of it.
import re
import unittest

from api_harness import ApiTestCase, day, default_scenario, now_iso

BOOKED_DAY = 3
ENTER = "/enter/enter"
LOGIN = "/client/login"
TIMETABLE = "/timetable/bookingTimetable"
CLIENT_DATA = "/client/clientData"
STALL_SECONDS = 33  # past the client's 30 seconds of waiting for data


def exact(text):
    return "^" + re.escape(text) + "$"


def http_500(path):
    return exact("Das Gateway hat auf @URL@%s mit HTTP-Status 500 (Internal Server Error) geantwortet." % path)


def silence(path):
    return exact("Von @URL@%s kamen 30 Sekunden lang keine Daten." % path)


def dropped(path):
    return "^" + re.escape("Die Verbindung zu @URL@%s ist fehlgeschlagen (" % path) + r".+\)\.$"


# The body is no JSON: the reader's own error is passed on unchanged.
NOT_JSON = r"^\[json\.exception\.parse_error\.101\] parse error at line 1, column 1: .*'<'$"
NO_SESSION = exact("Das Gateway hat keine Sitzung freigegeben.")
LOGIN_FAILED = exact("Die Anmeldung bei meineFähre ist fehlgeschlagen.")

ALL_ROUTES = ("read-online", "credential-test", "schedule", "check")
LIST_ROUTES = ("read-online", "credential-test")
TIMETABLE_ROUTES = ("schedule", "check")

# name, faults of the scenario, routes that meet them, expected message pattern
# (@URL@ stands for the simulator's address)
CASES = [
    ("enter answers 500", {"enter": {"kind": "http_500"}}, ALL_ROUTES, http_500(ENTER)),
    ("login answers 500", {"login": {"kind": "http_500"}}, ("read-online", "schedule"), http_500(LOGIN)),
    ("booking list answers 500", {"client_data": {"kind": "http_500"}}, LIST_ROUTES, http_500(CLIENT_DATA)),
    ("timetable answers 500", {"timetable": {"kind": "http_500"}}, TIMETABLE_ROUTES, http_500(TIMETABLE)),
    ("enter answers HTML", {"enter": {"kind": "non_json"}}, ("credential-test", "check"), NOT_JSON),
    ("booking list answers HTML", {"client_data": {"kind": "non_json"}}, LIST_ROUTES, NOT_JSON),
    ("timetable answers HTML", {"timetable": {"kind": "non_json"}}, TIMETABLE_ROUTES, NOT_JSON),
    ("enter refused", {"enter": {"kind": "refuse"}}, ALL_ROUTES, NO_SESSION),
    ("login refused", {"login": {"kind": "refuse"}}, ALL_ROUTES, LOGIN_FAILED),
    ("login without token", {"login": {"kind": "missing_token"}}, ("read-online", "schedule"), LOGIN_FAILED),
    ("enter dropped before any byte", {"enter": {"kind": "drop"}}, ("read-online", "check"), dropped(ENTER)),
    ("login dropped inside the head", {"login": {"kind": "drop", "after_bytes": 20}}, ("credential-test",),
     dropped(LOGIN)),
    ("booking list dropped inside the body", {"client_data": {"kind": "drop", "after_bytes": 300}}, LIST_ROUTES,
     dropped(CLIENT_DATA)),
    ("timetable dropped inside the body", {"timetable": {"kind": "drop", "after_bytes": 400}}, TIMETABLE_ROUTES,
     dropped(TIMETABLE)),
    ("booking list stalls before answering", {"client_data": {"kind": "stall", "seconds": STALL_SECONDS}},
     ("read-online",), silence(CLIENT_DATA)),
    ("timetable stalls mid-answer", {"timetable": {"kind": "stall", "seconds": STALL_SECONDS, "after_bytes": 40}},
     ("schedule",), silence(TIMETABLE)),
]



class GatewayFaultTest(ApiTestCase):
    def setUp(self):
        super().setUp()
        self.store_demo_account()
        self.travel_date = day(BOOKED_DAY)
        self.booking = self.insert_booking(self.travel_date, "Dagebüll", "Wyk / Föhr", "10:15")
        # Older than the refresh window, so the schedule route and the check go online.
        self.stored_day_route(self.travel_date, "DEDAG", "DEWYK", 15)
        # An import run past the five-minute cache, so a booking read goes online.
        self.execute("INSERT INTO import_runs (source_type, source_ref, started_at, finished_at, records_seen, "
                     "journeys_saved, note) VALUES ('online-readonly', 'meineFähre', ?, ?, 1, 1, 'Vorher')",
                     (now_iso(11), now_iso(10)))
        self.url = "https://127.0.0.1:%d" % self.simulator.port

    def message_of(self, route):
        """Runs one online operation that must fail; the message the front end gets."""
        if route == "check":
            response = self.post_json("/api/bookings/check")
            self.assertEqual(202, response.status, response)
            final, _ = self.poll_job(response.json()["job_id"], timeout=90)
            record = final.json()
            self.assertEqual("completed", record["status"], record)
            self.assertEqual((1, 1, []), (record["processed"], record["total"], record["result"]["checked"]), record)
            errors = record["result"]["errors"]
            self.assertEqual(1, len(errors), record)
            prefix = "%s DEDAG-DEWYK: " % self.travel_date
            self.assertTrue(errors[0].startswith(prefix), errors)
            return errors[0][len(prefix):]
        path = {"read-online": "/api/bookings/read-online", "credential-test": "/api/credentials/test",
                "schedule": "/api/bookings/%d/schedule" % self.booking}[route]
        return self.assert_error(self.post_json(path, timeout=90), 400)

    def test_every_fault_surfaces_its_message_and_stores_nothing(self):
        before = self.stored_rows()
        self.assertEqual(1, len(before["import_runs"]))
        self.assertEqual(2, len(before["sailings"]))
        for name, faults, routes, pattern in CASES:
            self.simulator.write_scenario(default_scenario(self.demo_password, faults=faults))
            expected = pattern.replace("@URL@", re.escape(self.url))
            for route in routes:
                with self.subTest(name, route=route):
                    seen = len(self.gateway_requests())
                    self.assertRegex(self.message_of(route), expected)
                    hit = [entry for entry in self.gateway_requests()[seen:] if entry.get("fault")]
                    self.assertEqual([(list(faults)[0], list(faults.values())[0]["kind"])],
                                     [(entry["endpoint"], entry["fault"]) for entry in hit],
                                     "the scripted fault met exactly one request")
                    self.assertEqual(before, self.stored_rows(), "a failed operation changed stored data")
                    self.assertEqual(200, self.get_json("/api/health").status)

        # The same operations against a healthy gateway do write: the comparison above could fail.
        self.simulator.write_scenario(default_scenario(self.demo_password))
        self.assertEqual(200, self.post_json("/api/bookings/%d/schedule" % self.booking).status)
        self.assertEqual(200, self.post_json("/api/bookings/read-online").status)
        after = self.stored_rows()
        self.assertEqual(2, len(after["import_runs"]))
        self.assertNotEqual(before["sailings"], after["sailings"])
        self.assertNotEqual(before["timetable_coverage"], after["timetable_coverage"])


if __name__ == "__main__":
    unittest.main()
