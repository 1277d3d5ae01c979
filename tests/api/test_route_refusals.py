# Every route of the API behind the browser gate: a foreign origin or a missing
# token is refused with 403 before the route does anything, so no setting is
# saved, no watch stored, no job started and the operator never contacted.
import unittest

from api_harness import ApiTestCase, day

ORIGIN_REFUSED = "Diese Browserquelle ist nicht freigegeben."
TOKEN_REFUSED = "Das lokale Sicherheitstoken fehlt oder ist ungültig."
WRITING_ROUTES = [
    ("POST", "/api/bookings/read-online", {}),
    ("POST", "/api/credentials/test", {}),
    ("POST", "/api/credentials/import", {"source_target": "MeineFaehre-Privat"}),
    ("POST", "/api/bookings/check", {}),
    ("POST", "/api/bookings/1/schedule", {"refresh": True}),
    ("POST", "/api/watches", {"sailing": {"travel_date": day(4), "origin": "DEDAG", "destination": "DEWYK",
                                          "departure_time": "10:15", "status_code": "OVB"}}),
    ("POST", "/api/tasks/install", {"interval_minutes": 60}),
    ("POST", "/api/settings", {"booking_history_days": 99, "expert_mode": True}),
    ("POST", "/api/errors/log", {"message": "abgewiesen"}),
    ("POST", "/api/error-report", {}),
    ("POST", "/api/credentials/reveal", {}),
    ("DELETE", "/api/watches/1", None),
    ("DELETE", "/api/tasks/client", None),
]


class RouteRefusalTest(ApiTestCase):
    def test_writing_routes_need_origin_and_token(self):
        self.store_demo_account()
        self.insert_booking(day(5), "Dagebüll", "Wyk / Föhr", "10:15")
        with open(self.config_path, "rb") as handle:
            settings_before = handle.read()
        log_before = len(self.log_lines())
        refusals = [
            ("no token", {"token": None}, TOKEN_REFUSED),
            ("wrong token", {"token": "x" * 43}, TOKEN_REFUSED),
            ("foreign origin", {"origin": "https://fremde-seite.example"}, ORIGIN_REFUSED),
            ("origin on another port", {"origin": "http://127.0.0.1:1"}, ORIGIN_REFUSED),
        ]
        for method, path, body in WRITING_ROUTES:
            for name, options, message in refusals:
                with self.subTest(route="%s %s" % (method, path), refusal=name):
                    self.assert_error(self.request(method, path, body, **options), 403, message)
        with open(self.config_path, "rb") as handle:
            self.assertEqual(settings_before, handle.read())
        self.assertEqual([], self.query("SELECT id FROM availability_watches"))
        self.assertEqual([], self.gateway_requests())
        self.assertFalse(any("Quellmar-WebApp" in line for line in self.log_lines()[log_before:]))
        self.assertFalse(any("abgewiesen" in line for line in self.log_lines()))

    def test_reading_routes_refuse_a_foreign_origin(self):
        for path in ("/api/state", "/api/tasks"):
            with self.subTest(path):
                response = self.get_json(path, origin="https://fremde-seite.example")
                self.assert_error(response, 403, ORIGIN_REFUSED)
                self.assertIsNone(response.header("Access-Control-Allow-Origin"))
                self.assertEqual(200, self.get_json(path, origin=None).status, "no origin is allowed")


if __name__ == "__main__":
    unittest.main()
