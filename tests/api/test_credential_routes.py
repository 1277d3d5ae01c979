# The booking account from the front end's point of view: the sign-in test
# against the operator, revealing what is stored, and the import of a Windows
# credential, which has nothing to offer on other systems.
import unittest

from api_harness import DEMO_USER, ApiTestCase

NOT_AVAILABLE = "Der ausgewählte Windows-Kennworteintrag ist nicht mehr verfügbar."


class CredentialTestRouteTest(ApiTestCase):
    def test_demo_account_signs_in_and_reads_the_list_once(self):
        self.store_demo_account()
        response = self.post_json("/api/credentials/test")
        self.assertEqual(200, response.status, response)
        answer = response.json()
        self.assertEqual(["ok", "bookings_seen", "duration_ms"], list(answer))
        self.assertIs(True, answer["ok"])
        self.assertEqual(5, answer["bookings_seen"])
        self.assertIsInstance(answer["duration_ms"], int)
        self.assertGreaterEqual(answer["duration_ms"], 0)
        self.assertEqual(["enter", "login", "client_data"], self.gateway_endpoints())
        self.assertEqual([], self.query("SELECT id FROM booking_journeys"), "nothing is stored")
        self.assertEqual([], self.query("SELECT id FROM import_runs"))

    def test_failures_carry_the_gateway_message(self):
        cases = [
            ("no stored account", None, "Kein gespeicherter Zugang für %s gefunden." % self.booking_target, []),
            ("wrong password", "falsch-" + self.demo_password, "Die Anmeldung bei meineFähre ist fehlgeschlagen.",
             ["enter", "login"]),
        ]
        for name, password, message, endpoints in cases:
            with self.subTest(name):
                if password is not None:
                    self.store_demo_account(password=password)
                before = len(self.gateway_requests())
                self.assert_error(self.post_json("/api/credentials/test"), 400, message)
                self.assertEqual(endpoints, self.gateway_endpoints(before))


class NoBookingListTest(ApiTestCase):
    start_in_setup = False

    def test_answer_without_a_list_counts_zero(self):
        from api_harness import default_scenario
        self.start_api(scenario=default_scenario(self.demo_password, bookings={"userBookingData": []}))
        self.store_demo_account()
        response = self.post_json("/api/credentials/test")
        self.assertEqual(200, response.status, response)
        self.assertEqual(0, response.json()["bookings_seen"])


class RevealAndImportTest(ApiTestCase):
    def test_reveal_gives_what_is_stored(self):
        response = self.post_json("/api/credentials/reveal")
        self.assertEqual(200, response.status, response)
        self.assertEqual([("username", ""), ("password", "")], list(response.json().items()))
        self.store_demo_account(password="Kennwort mit \"Zeichen\" \\ und Ümlaut 🚢")
        answer = self.post_json("/api/credentials/reveal").json()
        self.assertEqual([("username", DEMO_USER), ("password", "Kennwort mit \"Zeichen\" \\ und Ümlaut 🚢")],
                         list(answer.items()))

    def test_import_has_nothing_to_offer_here(self):
        cases = [
            ("portal target", {"source_target": "MeineFaehre-Privat"}),
            ("the booking target itself", {"source_target": self.booking_target}),
            ("no target", {}),
        ]
        for name, body in cases:
            with self.subTest(name):
                self.assert_error(self.post_json("/api/credentials/import", body), 400, NOT_AVAILABLE)
        self.assertEqual("", self.state()["settings"]["booking_username"])


if __name__ == "__main__":
    unittest.main()
