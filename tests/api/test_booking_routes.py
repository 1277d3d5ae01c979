# The booking payload of the state document and of the online read: harbor codes,
# the stored departures of each booked day and route, the newest fetch time, and
# the rows the payload cannot map (unknown harbors, a date that is no ISO date).
import unittest

from api_harness import ApiTestCase, day, default_scenario, now_iso

ROW_FIELDS = ["id", "journey_key", "booking_number", "departure_date", "departure_time", "origin_name",
              "destination_name", "status", "is_return", "active", "imported_at", "source_types", "source_labels"]
MAPPED_FIELDS = ROW_FIELDS + ["origin_code", "destination_code", "sailings", "query_checked_at"]
UNREADABLE_DATE_FIELDS = ROW_FIELDS + ["sailings", "query_checked_at"]
RESULT_FIELDS = ["online_bookings", "online_journeys", "future_bookings", "future_journeys", "journeys_saved",
                 "journeys_deactivated", "duration_ms", "cache_age_seconds", "cache_remaining_seconds",
                 "served_from_cache"]
SAILING_FIELDS = ["id", "travel_date", "origin", "destination", "departure_time", "arrival_time", "duration_min",
                  "vessel_code", "vessel_name", "voyage_number", "status_code", "status", "last_changed_at",
                  "change_summary", "fetched_at", "source"]
# The simulator's demo list, relative to today (the crossing 20 days ago lies
# outside the default 7 days of history).
DEMO_DAY_ROUTES = sorted([(day(3), "DEDAG", "DEWYK"), (day(7), "DEWYK", "DEDAG"), (day(10), "DESLQ", "DEHGE"),
                          (day(10), "DEHGE", "DESLQ"), (day(5), "DEWYK", "DEIAM"), (day(14), "DEDAG", "DEIAM")])


class ReadOnlineTest(ApiTestCase):
    def test_read_online_imports_the_demo_list_and_serves_the_cache_after(self):
        self.store_demo_account()
        response = self.post_json("/api/bookings/read-online")
        self.assertEqual(200, response.status, response)
        answer = response.json()
        self.assertEqual(["result", "bookings"], list(answer))
        result = answer["result"]
        self.assertEqual(RESULT_FIELDS, list(result))
        self.assertIsInstance(result["duration_ms"], int)
        del result["duration_ms"]
        self.assertEqual({"online_bookings": 5, "online_journeys": 7, "future_bookings": 4, "future_journeys": 6,
                          "journeys_saved": 7, "journeys_deactivated": 0, "cache_age_seconds": 0,
                          "cache_remaining_seconds": 300, "served_from_cache": 0}, result)
        self.assertEqual(["enter", "login", "client_data"], self.gateway_endpoints())

        bookings = answer["bookings"]
        self.assertEqual(DEMO_DAY_ROUTES, sorted((entry["departure_date"], entry["origin_code"],
                                                  entry["destination_code"]) for entry in bookings))
        self.assertEqual(sorted(entry["departure_date"] for entry in bookings),
                         [entry["departure_date"] for entry in bookings])
        for entry in bookings:
            with self.subTest(entry=entry["journey_key"]):
                self.assertEqual(MAPPED_FIELDS, list(entry))
                self.assertEqual([], entry["sailings"])
                self.assertEqual("", entry["query_checked_at"])
                self.assertEqual(1, entry["active"])
                self.assertEqual("online-readonly", entry["source_types"])
                self.assertEqual("Online angezeigt", entry["source_labels"])
        names = {(entry["origin_code"], entry["origin_name"]) for entry in bookings}
        self.assertIn(("DEWYK", "Wyk / Föhr"), names)
        self.assertIn(("DESLQ", "Schlüttsiel"), names)
        self.assertEqual(bookings, self.state()["bookings"], "the state document carries the same payload")

        again = self.post_json("/api/bookings/read-online")
        self.assertEqual(200, again.status, again)
        cached = again.json()["result"]
        self.assertEqual(1, cached["served_from_cache"])
        self.assertEqual((0, 0), (cached["journeys_saved"], cached["journeys_deactivated"]))
        self.assertEqual((7, 5), (cached["online_journeys"], cached["online_bookings"]))
        self.assertEqual(300, cached["cache_age_seconds"] + cached["cache_remaining_seconds"])
        self.assertEqual(3, len(self.gateway_requests()), "the cached read sends nothing")

    def test_journeys_missing_from_the_next_read_are_deactivated(self):
        self.store_demo_account()
        self.assertEqual(7, self.post_json("/api/bookings/read-online").json()["result"]["journeys_saved"])
        # Past the cache: the last import run is gone, and the account now has no bookings.
        self.execute("DELETE FROM import_runs")
        self.simulator.write_scenario(default_scenario(self.demo_password, bookings=None))
        response = self.post_json("/api/bookings/read-online")
        self.assertEqual(200, response.status, response)
        result = response.json()["result"]
        self.assertEqual((0, 0, 7, 0), (result["online_journeys"], result["journeys_saved"],
                                        result["journeys_deactivated"], result["served_from_cache"]))
        self.assertEqual([], response.json()["bookings"])
        self.assertEqual([{"active": 0}] * 7, self.query("SELECT active FROM booking_journeys"))

    def test_read_online_without_stored_account_fails(self):
        response = self.post_json("/api/bookings/read-online")
        self.assert_error(response, 400, "Kein gespeicherter Zugang für %s gefunden." % self.booking_target)
        self.assertEqual([], self.gateway_requests())

    def test_refused_login_passes_the_message_on(self):
        self.store_demo_account(password="falsch-" + self.demo_password)
        response = self.post_json("/api/bookings/read-online")
        self.assert_error(response, 400, "Die Anmeldung bei meineFähre ist fehlgeschlagen.")
        self.assertEqual([], self.query("SELECT id FROM booking_journeys"))


class BookingPayloadTest(ApiTestCase):
    def entry_of(self, bookings, journey_id):
        found = [entry for entry in bookings if entry["id"] == journey_id]
        self.assertEqual(1, len(found), bookings)
        return found[0]

    def test_stored_departures_and_newest_fetch_time(self):
        journey = self.insert_booking(day(3), "Dagebüll", "Wyk / Föhr", "10:15")
        older, newer = now_iso(30), now_iso(2)
        self.insert_sailing(day(3), "DEDAG", "DEWYK", "10:15", "F3003", "OVB", "ausgebucht", fetched_at=older)
        self.insert_sailing(day(3), "DEDAG", "DEWYK", "7:05", "F3001", "OK", "frei", fetched_at=newer)
        self.insert_sailing(day(3), "DEWYK", "DEDAG", "11:00", "F3004", fetched_at=now_iso(1))
        self.insert_sailing(day(4), "DEDAG", "DEWYK", "10:15", "F3003", fetched_at=now_iso(1))
        entry = self.entry_of(self.state()["bookings"], journey)
        self.assertEqual(MAPPED_FIELDS, list(entry))
        self.assertEqual(("DEDAG", "DEWYK"), (entry["origin_code"], entry["destination_code"]))
        self.assertEqual(["7:05", "10:15"], [sailing["departure_time"] for sailing in entry["sailings"]])
        self.assertEqual(SAILING_FIELDS, list(entry["sailings"][0]))
        self.assertEqual(newer, entry["query_checked_at"])
        self.assertEqual("online-readonly", entry["source_types"])

    def test_rows_the_payload_cannot_map(self):
        cases = [
            ("unknown harbors", day(2), "Helgoland", "Nordstrand", MAPPED_FIELDS,
             {"origin_code": "", "destination_code": "", "sailings": [], "query_checked_at": ""}),
            ("one unknown harbor", day(2), "Dagebüll", "Pellworm", MAPPED_FIELDS,
             {"origin_code": "DEDAG", "destination_code": "", "sailings": [], "query_checked_at": ""}),
            ("harbor code instead of a name", day(2), "DEDAG", "DEWYK", MAPPED_FIELDS,
             {"origin_code": "", "destination_code": "", "sailings": [], "query_checked_at": ""}),
            ("date that is no ISO date", "Mitte Dezember", "Dagebüll", "Wyk / Föhr", UNREADABLE_DATE_FIELDS,
             {"sailings": [], "query_checked_at": ""}),
        ]
        ids = {}
        for name, departure_date, origin, destination, _, _ in cases:
            ids[name] = self.insert_booking(departure_date, origin, destination, source=False)
        self.insert_sailing(day(2), "DEDAG", "DEWYK", "10:15", "F3003")
        bookings = self.state()["bookings"]
        for name, departure_date, origin, destination, fields, expected in cases:
            with self.subTest(name):
                entry = self.entry_of(bookings, ids[name])
                self.assertEqual(fields, list(entry))
                self.assertEqual({key: entry[key] for key in expected}, expected)
                self.assertEqual((departure_date, origin, destination),
                                 (entry["departure_date"], entry["origin_name"], entry["destination_name"]))
                self.assertIsNone(entry["source_types"])
                self.assertIsNone(entry["source_labels"])

    def test_history_days_and_inactive_journeys(self):
        visible = [self.insert_booking(day(offset)) for offset in (-2, 0, 5)]
        self.insert_booking(day(-3))
        self.insert_booking(day(6), active=0)
        self.write_settings(booking_history_days=2)
        self.assertEqual(visible, [entry["id"] for entry in self.state()["bookings"]])
        self.write_settings(booking_history_days=0)
        self.assertEqual(visible[1:], [entry["id"] for entry in self.state()["bookings"]])


if __name__ == "__main__":
    unittest.main()
