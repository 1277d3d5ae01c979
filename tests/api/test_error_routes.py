# Errors reported by the front end and the error report with its mail draft:
# the logged text (cut, flattened, with its fallback), the report file with the
# last error and the three diagnostics, and the mailto hand-over to xdg-open.
import os
import re
import unittest
from urllib.parse import quote

from api_harness import SUPPORT_MAIL, ApiTestCase, ISO_STAMP, log_entries

MAIL_BODY = ("Guten Tag,\n\nbei Quellmar ist ein Problem aufgetreten. Der automatisch begrenzte Fehlerbericht ist "
             "angehängt.\n\nBitte ergänzen Sie hier kurz, was Sie gerade tun wollten.\n")
REPORT_NAME = re.compile(r"^Quellmar-Fehlerbericht-\d{8}-\d{6}\.txt$")


class ErrorLogRouteTest(ApiTestCase):
    def webapp_errors(self):
        return [message for level, component, message in log_entries(self.log_lines())
                if level == "ERROR" and component == "Quellmar-WebApp"]

    def test_messages_are_cut_flattened_or_replaced(self):
        long_text = ("Fähre-" * 1000)[:5000]
        cases = [
            ("5000 characters keep the first 4000", {"message": long_text}, long_text[:4000]),
            ("no message", {}, "Unbekannter Fehler"),
            ("empty message", {"message": ""}, "Unbekannter Fehler"),
            ("null message", {"message": None}, "Unbekannter Fehler"),
            ("number as message", {"message": 42}, "42"),
            ("line breaks", {"message": "TypeError: a\n\nb\r\n  bei zeile 3  "}, "TypeError: a  b   bei zeile 3"),
        ]
        for name, body, logged in cases:
            with self.subTest(name):
                before = len(self.webapp_errors())
                response = self.post_json("/api/errors/log", body)
                self.assertEqual(200, response.status, response)
                self.assertEqual([("logged", True)], list(response.json().items()))
                self.assertEqual([logged], self.webapp_errors()[before:])


class ErrorReportRouteTest(ApiTestCase):
    start_in_setup = False

    def setUp(self):
        super().setUp()
        self.start_api(extra_env=self.fake_opener_env())

    def test_report_holds_the_last_error_and_diagnostics_and_opens_the_mail_program(self):
        message = "Die Abfahrtsliste konnte nicht gezeichnet werden (Testfehler)."
        self.assertEqual(200, self.post_json("/api/errors/log", {"message": message}).status)
        self.assertEqual(404, self.post_json("/api/kein-pfad").status, "a 404 is no failure")

        response = self.post_json("/api/error-report")
        self.assertEqual(200, response.status, response)
        answer = response.json()
        self.assertEqual(["prepared", "attached", "report"], list(answer))
        self.assertEqual((True, False), (answer["prepared"], answer["attached"]))
        folder = os.path.realpath(os.path.join(self.data_root, "logs", "fehlerberichte"))
        self.assertEqual(folder, os.path.dirname(os.path.realpath(answer["report"])))
        self.assertRegex(os.path.basename(answer["report"]), REPORT_NAME)

        with open(answer["report"], encoding="utf-8") as handle:
            lines = handle.read().split("\n")
        self.assertEqual("Quellmar WebApp - Fehlerbericht", lines[0])
        self.assertTrue(lines[1].startswith("Erstellt: "), lines[1])
        self.assertRegex(lines[1][len("Erstellt: "):], ISO_STAMP)
        self.assertEqual(["Version: 2.9.5"], lines[2:3])
        self.assertEqual(["Hinweis: Der Bericht enthält keine Kennwörter.", "", "Zuletzt gemeldeter Fehler:",
                          message, "", "Diagnose:", "Datenbank fehlerfrei: True", "Journalmodus: delete",
                          "Windows-Aufgaben: 0", "", "Letztes Programmprotokoll:"], lines[4:15])
        tail = "\n".join(lines[15:])
        self.assertIn("Quellmar-WebApp | " + message, tail)
        self.assertIn("| Programmprotokoll gestartet oder fortgesetzt.", lines[-2])

        expected = ("mailto:" + SUPPORT_MAIL + "?subject=" + quote("Quellmar - Fehlerbericht", safe="/")
                    + "&body=" + quote(MAIL_BODY + "\nBericht: " + os.path.realpath(answer["report"]), safe="/"))
        self.assertEqual([expected], self.opener_arguments())

    def test_last_error_follows_a_failing_route(self):
        self.post_json("/api/errors/log", {"message": "alter Fehler"})
        self.assert_error(self.post_json("/api/bookings/987654/schedule", {}), 400,
                          "Die gebuchte Fahrt wurde nicht gefunden.")
        report = self.post_json("/api/error-report").json()["report"]
        with open(report, encoding="utf-8") as handle:
            lines = handle.read().split("\n")
        self.assertEqual(["Zuletzt gemeldeter Fehler:", "Die gebuchte Fahrt wurde nicht gefunden."], lines[6:8])


if __name__ == "__main__":
    unittest.main()
