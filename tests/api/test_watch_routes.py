# Wishing a sold-out departure and un-wishing it: the toggle, the interval
# fallback to the setting, the refusals of the interval and of the sailing
# field, and the deletion route by watch id.
import unittest

from api_harness import DEMO_USER, ApiTestCase, day

RESULT_FIELDS = ["action", "removed", "added", "updated", "skipped"]
NOT_ALLOWED = "Das Prüfintervall ist nicht freigegeben."


def sold_out(offset=4, clock="10:15", origin="DEDAG", destination="DEWYK"):
    return {"travel_date": day(offset), "origin": origin, "destination": destination, "departure_time": clock,
            "status_code": "OVB", "status": "ausgebucht", "voyage_number": "F3003"}


def result(action, removed=0, added=0, updated=0, skipped=0):
    return {"action": action, "removed": removed, "added": added, "updated": updated, "skipped": skipped}


class WatchRoutesTest(ApiTestCase):
    settings_overrides = {"watch_interval_minutes": 120}

    def toggle(self, body):
        return self.post_json("/api/watches", body)

    def toggle_result(self, body):
        response = self.toggle(body)
        self.assertEqual(200, response.status, response)
        self.assertEqual(["result"], list(response.json()))
        self.assertEqual(RESULT_FIELDS, list(response.json()["result"]))
        return response.json()["result"]

    def watches(self):
        return self.state()["watches"]

    def test_toggle_adds_then_removes_then_updates(self):
        sailing = sold_out(clock="9:05")
        self.assertEqual(result("added", added=1), self.toggle_result({"sailing": sailing}))
        watches = self.watches()
        self.assertEqual(1, len(watches))
        watch = watches[0]
        self.assertEqual((day(4), "DEDAG", "DEWYK", "9:05", 120, "OVB", "ausgebucht", ""),
                         (watch["travel_date"], watch["origin"], watch["destination"], watch["departure_time"],
                          watch["interval_minutes"], watch["last_status_code"], watch["last_status"],
                          watch["email_address"]))
        self.assertEqual(self.state()["app"]["installation_id"], watch["installation_id"])

        # The same departure spelled with a leading zero is the same watch.
        self.assertEqual(result("removed", removed=1),
                         self.toggle_result({"sailing": dict(sailing, departure_time="09:05")}))
        self.assertEqual([], self.watches())
        self.store_demo_account()
        self.assertEqual(result("updated", updated=1), self.toggle_result({"sailing": sailing, "interval_minutes": 30}))
        watch = self.watches()[0]
        self.assertEqual((30, DEMO_USER), (watch["interval_minutes"], watch["email_address"]))

    def test_interval_fallback_and_refusals(self):
        cases = [
            ("absent interval takes the setting", {}, 120),
            ("zero takes the setting", {"interval_minutes": 0}, 120),
            ("empty text takes the setting", {"interval_minutes": ""}, 120),
            ("null takes the setting", {"interval_minutes": None}, 120),
            ("number", {"interval_minutes": 10}, 10),
            ("number as text", {"interval_minutes": " 360 "}, 360),
            ("fraction cut toward zero", {"interval_minutes": 60.7}, 60),
        ]
        for offset, (name, fields, interval) in enumerate(cases, 2):
            with self.subTest(name):
                body = dict(fields, sailing=sold_out(offset))
                self.assertEqual(result("added", added=1), self.toggle_result(body))
                stored = self.query("SELECT interval_minutes FROM availability_watches WHERE travel_date = ?",
                                    (day(offset),))
                self.assertEqual([{"interval_minutes": interval}], stored)

        refusals = [
            ("interval not allowed", {"interval_minutes": 45}, NOT_ALLOWED),
            ("interval 15 not allowed", {"interval_minutes": "15"}, NOT_ALLOWED),
            ("letters as interval", {"interval_minutes": "oft"}, None),
            ("fraction in a text", {"interval_minutes": "1.5"}, None),
            ("sailing as text", {"sailing": "DEDAG-DEWYK"}, None),
            ("sailing as number", {"sailing": 7}, None),
            ("sailing as true", {"sailing": True}, None),
            ("sailing as a non-empty list", {"sailing": [sold_out(20)]}, None),
        ]
        for name, fields, message in refusals:
            with self.subTest(name):
                body = dict({"sailing": sold_out(20)}, **fields)
                self.assert_error(self.toggle(body), 400, message)
        self.assertEqual([], self.query("SELECT id FROM availability_watches WHERE travel_date = ?", (day(20),)))

    def test_sailings_that_are_not_wished(self):
        booked = self.insert_booking(day(5), "Dagebüll", "Wyk / Föhr", "9:05")
        self.assertTrue(booked)
        cases = [
            ("sailing null", None),
            ("sailing false", False),
            ("sailing empty list", []),
            ("sailing empty object", {}),
            ("free departure", dict(sold_out(), status_code="OK", status="frei")),
            ("departed", dict(sold_out(), status_code="DEP")),
            ("unknown direction", sold_out(origin="DEDAG", destination="DESLQ")),
            ("invalid clock", sold_out(clock="24:00")),
            ("booked departure", sold_out(5, "09:05")),
        ]
        for name, sailing in cases:
            with self.subTest(name):
                self.assertEqual(result("skipped", skipped=1), self.toggle_result({"sailing": sailing}))
        self.assertEqual(result("skipped", skipped=1), self.toggle_result({}))
        self.assertEqual([], self.query("SELECT id FROM availability_watches"))

    def test_delete_by_id(self):
        self.assertEqual("added", self.toggle_result({"sailing": sold_out(4)})["action"])
        self.assertEqual("added", self.toggle_result({"sailing": sold_out(6)})["action"])
        first, second = [watch["id"] for watch in self.watches()]
        cases = [
            ("existing watch", "/api/watches/%d" % first, 1),
            ("already ended watch still counts", "/api/watches/%d" % first, 1),
            ("unknown id", "/api/watches/987654", 0),
        ]
        for name, path, count in cases:
            with self.subTest(name):
                response = self.delete_json(path)
                self.assertEqual(200, response.status, response)
                self.assertEqual({"deactivated": count}, response.json())
        self.assertEqual([second], [watch["id"] for watch in self.watches()])
        for path in ("/api/watches/abc", "/api/watches/1x"):
            with self.subTest(path):
                self.assert_error(self.delete_json(path), 400)
        self.assertEqual([second], [watch["id"] for watch in self.watches()])


if __name__ == "__main__":
    unittest.main()
