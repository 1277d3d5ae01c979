# The departures of one booked journey: served from the store while the stored
# copy is younger than the refresh window, fetched with the personal account
# otherwise or always in for-me mode, and the refusals of unknown journeys.
import unittest

from api_harness import ApiTestCase, day, now_iso

ANSWER_FIELDS = ["booking_id", "sailings", "query_checked_at", "refreshed_online", "cache_limit_used",
                 "refresh_minutes"]
BOOKED_SOURCE_SUFFIX = " (persönliches Konto, gebuchte Fahrt)"
NOT_FOUND = "Die gebuchte Fahrt wurde nicht gefunden."
UNMAPPED = "Die Häfen dieser gebuchten Fahrt konnten nicht zugeordnet werden."
NOT_BOOKED = "Diese Verbindung und dieser Tag gehören zu keiner gespeicherten gebuchten Fahrt."


class ScheduleRouteTest(ApiTestCase):
    def schedule(self, booking_id, body=None):
        return self.post_json("/api/bookings/%s/schedule" % booking_id, {} if body is None else body)

    def test_window_decides_between_store_and_online_refresh(self):
        self.store_demo_account()
        # name, day offset, age of the stored copy in minutes (None: nothing stored),
        # body, for_me_mode, expected (refreshed_online, cache_limit_used, refresh_minutes)
        cases = [
            ("stored copy 5 minutes old", 2, 5, {}, False, (False, True, 10)),
            ("refresh given as true", 3, 5, {"refresh": True}, False, (False, True, 10)),
            ("the text false still asks for a refresh", 4, 5, {"refresh": "false"}, False, (False, True, 10)),
            ("9 minutes 30 seconds old is still fresh", 5, 9.5, {}, False, (False, True, 10)),
            ("refresh false with an old copy", 6, 15, {"refresh": False}, False, (False, False, 10)),
            ("refresh 0 with an old copy", 7, 15, {"refresh": 0}, False, (False, False, 10)),
            ("refresh false in for-me mode", 8, 1, {"refresh": False}, True, (False, False, 0)),
            ("stored copy 15 minutes old", 9, 15, {}, False, (True, False, 10)),
            ("nothing stored yet", 11, None, {}, False, (True, False, 10)),
            ("for-me mode with a fresh copy", 12, 1, {}, True, (True, False, 0)),
        ]
        for name, offset, age, body, for_me, (online, limited, window) in cases:
            with self.subTest(name):
                self.write_settings(for_me_mode=for_me)
                travel_date = day(offset)
                booking = self.insert_booking(travel_date, "Dagebüll", "Wyk / Föhr", "10:15")
                stamp = None
                if age is not None:
                    stamp = self.stored_day_route(travel_date, "DEDAG", "DEWYK", age)
                before = len(self.gateway_requests())
                started = now_iso()
                response = self.schedule(booking, body)
                self.assertEqual(200, response.status, response)
                answer = response.json()
                self.assertEqual(ANSWER_FIELDS, list(answer))
                self.assertEqual(booking, answer["booking_id"])
                self.assertEqual((online, limited, window),
                                 (answer["refreshed_online"], answer["cache_limit_used"], answer["refresh_minutes"]))
                requests = self.gateway_endpoints(before)
                sailings = answer["sailings"]
                if online:
                    self.assertEqual(["enter", "login", "timetable"], requests)
                    self.assertTrue(sailings, "the simulator serves departures on every day")
                    self.assertTrue(all(row["source"].endswith(BOOKED_SOURCE_SUFFIX) for row in sailings), sailings)
                    self.assertTrue(all((row["travel_date"], row["origin"], row["destination"])
                                        == (travel_date, "DEDAG", "DEWYK") for row in sailings), sailings)
                    self.assertNotIn("T001", [row["voyage_number"] for row in sailings])
                    self.assertEqual(max(row["fetched_at"] for row in sailings), answer["query_checked_at"])
                    self.assertGreaterEqual(answer["query_checked_at"], started)
                    self.assertEqual(len(sailings), self.query(
                        "SELECT result_count FROM timetable_coverage WHERE travel_date = ? AND origin = 'DEDAG' "
                        "AND destination = 'DEWYK'", (travel_date,))[0]["result_count"])
                else:
                    self.assertEqual([], requests, "no online access")
                    self.assertEqual(["T001", "T002"], [row["voyage_number"] for row in sailings])
                    self.assertEqual(stamp, answer["query_checked_at"])

    def test_online_copy_is_fresh_until_it_ages(self):
        self.store_demo_account()
        travel_date = day(13)
        booking = self.insert_booking(travel_date, "Wyk / Föhr", "Wittdün / Amrum", "13:20")
        steps = [
            ("first request fetches", None, (True, False), ["enter", "login", "timetable"]),
            ("the fetched copy is fresh", None, (False, True), []),
            ("aged to 11 minutes it is fetched again", 11, (True, False), ["enter", "login", "timetable"]),
        ]
        for name, age, flags, endpoints in steps:
            with self.subTest(name):
                if age is not None:
                    self.age_coverage(travel_date, "DEWYK", "DEIAM", age)
                before = len(self.gateway_requests())
                response = self.schedule(booking)
                self.assertEqual(200, response.status, response)
                answer = response.json()
                self.assertEqual(flags, (answer["refreshed_online"], answer["cache_limit_used"]))
                self.assertEqual(endpoints, self.gateway_endpoints(before))
                self.assertTrue(answer["sailings"])
                self.assertEqual(max(row["fetched_at"] for row in answer["sailings"]), answer["query_checked_at"])

    def test_refusals(self):
        unmapped = self.insert_booking(day(2), "Helgoland", "Wyk / Föhr")
        inactive = self.insert_booking(day(2), active=0)
        old = self.insert_booking(day(-40), "Dagebüll", "Wyk / Föhr", "08:15")
        # A date in the basic ISO form reads as a day, but no stored journey
        # carries that day in the form the booked-day check compares.
        basic_form = self.insert_booking(day(3).replace("-", ""), "Dagebüll", "Wyk / Föhr")
        cases = [
            ("unknown id", "987654", {}, 400, NOT_FOUND),
            ("inactive journey", str(inactive), {"refresh": False}, 400, NOT_FOUND),
            ("letters as id", "abc", {}, 400, None),
            ("fraction as id", "1.5", {}, 400, None),
            ("unmapped harbors", str(unmapped), {"refresh": False}, 400, UNMAPPED),
            ("unmapped harbors with refresh", str(unmapped), {}, 400, UNMAPPED),
            ("day-route without a booked journey", str(basic_form), {}, 403, NOT_BOOKED),
        ]
        for name, booking_id, body, status, message in cases:
            with self.subTest(name):
                self.assert_error(self.schedule(booking_id, body), status, message)
        self.assertEqual([], self.gateway_requests(), "no refusal goes online")

        # Outside the visible history, but still an active booked journey.
        response = self.schedule(old, {"refresh": False})
        self.assertEqual(200, response.status, response)
        self.assertEqual([], response.json()["sailings"])
        self.assertEqual("", response.json()["query_checked_at"])


if __name__ == "__main__":
    unittest.main()
