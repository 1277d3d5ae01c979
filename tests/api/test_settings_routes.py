# Saving the settings from the front end: which fields switch off when left out,
# which keep their value, the refusal of a new user name without a password, and
# that the settings file never receives a user name or a password.
import unittest

from api_harness import DEMO_USER, ApiTestCase

ANSWER_FIELDS = ["saved", "booking_history_days", "watch_interval_minutes", "expert_mode", "for_me_mode"]
FILE_KEYS = ["schedule_credential_target", "booking_credential_target", "booking_history_days",
             "watch_interval_minutes", "expert_mode", "for_me_mode"]
NEW_NAME_WITHOUT_PASSWORD = "Zum geänderten Buchungs-Benutzernamen muss das Kennwort eingegeben werden."


class SettingsRouteTest(ApiTestCase):
    settings_overrides = {"booking_history_days": 14, "watch_interval_minutes": 360, "expert_mode": True,
                          "for_me_mode": True}

    def save(self, body):
        response = self.post_json("/api/settings", body)
        self.assertEqual(200, response.status, response)
        self.assertEqual(ANSWER_FIELDS, list(response.json()))
        return response.json()

    def saved_values(self):
        settings = self.read_settings()
        return (settings["booking_history_days"], settings["watch_interval_minutes"], settings["expert_mode"],
                settings["for_me_mode"])

    def test_fields_left_out_and_their_conversion(self):
        # Each case starts from 14 days, 360 minutes and both modes on.
        cases = [
            ("empty body", {}, (0, 360, False, False)),
            ("all given", {"booking_history_days": 30, "watch_interval_minutes": 60, "expert_mode": True,
                           "for_me_mode": True}, (30, 60, True, True)),
            ("only for_me_mode", {"for_me_mode": True}, (0, 360, False, True)),
            ("interval zero keeps the setting", {"watch_interval_minutes": 0, "booking_history_days": 5},
             (5, 360, False, False)),
            ("numbers as text", {"booking_history_days": " 21 ", "watch_interval_minutes": "10"},
             (21, 10, False, False)),
            ("fraction cut toward zero", {"booking_history_days": 7.9}, (7, 360, False, False)),
            ("flag texts", {"expert_mode": "false", "for_me_mode": ""}, (0, 360, True, False)),
            ("flag numbers", {"expert_mode": 0, "for_me_mode": 1}, (0, 360, False, True)),
            ("history bounds", {"booking_history_days": 3650}, (3650, 360, False, False)),
        ]
        for name, body, expected in cases:
            with self.subTest(name):
                self.write_settings(**self.settings_overrides)
                answer = self.save(body)
                self.assertEqual(dict(zip(ANSWER_FIELDS, (True,) + expected)), answer)
                self.assertEqual(expected, self.saved_values())
                self.assertEqual(FILE_KEYS, list(self.read_settings()))
                self.assertEqual((self.schedule_target, self.booking_target),
                                 (self.read_settings()["schedule_credential_target"],
                                  self.read_settings()["booking_credential_target"]))

    def test_refusals_leave_the_file_as_it_was(self):
        cases = [
            ("new user name without password", {"booking_username": DEMO_USER}, NEW_NAME_WITHOUT_PASSWORD),
            ("history above 3650", {"booking_history_days": 3651},
             "Die Zahl der sichtbaren vergangenen Tage muss zwischen 0 und 3650 liegen."),
            ("negative history", {"booking_history_days": -1},
             "Die Zahl der sichtbaren vergangenen Tage muss zwischen 0 und 3650 liegen."),
            ("interval not allowed", {"watch_interval_minutes": 45}, "Das Prüfintervall ist nicht freigegeben."),
            ("letters as history", {"booking_history_days": "viele"}, None),
        ]
        with open(self.config_path, "rb") as handle:
            before = handle.read()
        for name, body, message in cases:
            with self.subTest(name):
                self.assert_error(self.post_json("/api/settings", body), 400, message)
                with open(self.config_path, "rb") as handle:
                    self.assertEqual(before, handle.read())
        self.assertEqual("", self.state()["settings"]["booking_username"])

    def test_account_is_stored_in_the_keyring_only(self):
        answer = self.save({"booking_username": "  %s  " % DEMO_USER, "booking_password": self.demo_password,
                            "booking_history_days": 7})
        self.assertEqual(dict(zip(ANSWER_FIELDS, (True, 7, 360, False, False))), answer)
        settings = self.state()["settings"]
        self.assertEqual((DEMO_USER, True), (settings["booking_username"], settings["password_saved"]))
        with open(self.config_path, "rb") as handle:
            content = handle.read()
        self.assertNotIn(self.demo_password.encode("utf-8"), content)
        self.assertNotIn(DEMO_USER.encode("utf-8"), content)
        self.assertEqual(FILE_KEYS, list(self.read_settings()))

        reveal = self.post_json("/api/credentials/reveal")
        self.assertEqual({"username": DEMO_USER, "password": self.demo_password}, reveal.json())

        # The stored name with an empty password keeps the stored password.
        self.save({"booking_username": DEMO_USER, "booking_password": "", "booking_history_days": 3})
        self.assertEqual({"username": DEMO_USER, "password": self.demo_password},
                         self.post_json("/api/credentials/reveal").json())
        # A new name with its password replaces both.
        self.save({"booking_username": "zweite@quellmar.example", "booking_password": "Neu-Geheim-1"})
        self.assertEqual({"username": "zweite@quellmar.example", "password": "Neu-Geheim-1"},
                         self.post_json("/api/credentials/reveal").json())


if __name__ == "__main__":
    unittest.main()
