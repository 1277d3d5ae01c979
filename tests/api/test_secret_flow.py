# The booking password goes through every route that uses it, and afterwards
# no file below the data root, no answer (except the explicit reveal) and no
# output of the server holds it in any usual encoding.
import json
import os
import re
import unittest
import uuid
from urllib.parse import quote

from api_harness import DEMO_USER, ApiTestCase, default_scenario


def encoded_forms(secret):
    """The byte forms in which a leaked text would show up."""
    texts = {secret, json.dumps(secret)[1:-1], json.dumps(secret, ensure_ascii=False)[1:-1],
             re.sub(r"\\u([0-9a-f]{4})", lambda match: "\\u" + match.group(1).upper(), json.dumps(secret))[1:-1],
             quote(secret, safe=""), quote(secret, safe="/")}
    forms = set()
    for text in texts:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be", "latin-1"):
            try:
                forms.add(text.encode(encoding))
            except UnicodeEncodeError:
                pass
    return forms


class SecretFlowTest(ApiTestCase):
    start_in_setup = False

    def test_planted_password_leaks_nowhere(self):
        tail = "Geheimnis-" + uuid.uuid4().hex
        planted = "Pl4nted-Fähre-" + tail
        self.demo_password = planted
        self.start_api(scenario=default_scenario(planted), extra_env=self.fake_opener_env())

        self.store_demo_account()
        self.assertEqual(200, self.get_json("/api/state").status)
        read = self.post_json("/api/bookings/read-online")
        self.assertEqual(200, read.status, read)
        bookings = read.json()["bookings"]
        self.assertEqual(200, self.post_json("/api/credentials/test").status)
        schedule = self.post_json("/api/bookings/%d/schedule" % bookings[0]["id"], {"refresh": True})
        self.assertEqual(200, schedule.status, schedule)
        self.assertIs(True, schedule.json()["refreshed_online"])
        job = self.post_json("/api/bookings/check")
        self.assertEqual(202, job.status, job)
        final, _ = self.poll_job(job.json()["job_id"], timeout=120)
        self.assertEqual("completed", final.json()["status"], final)
        self.assertEqual(200, self.post_json("/api/errors/log", {"message": "Fehler nach dem Abruf"}).status)
        self.assertEqual(200, self.post_json("/api/error-report").status)
        self.assertEqual(200, self.post_json("/api/settings", {"booking_username": DEMO_USER, "booking_password": "",
                                                               "booking_history_days": 7}).status)
        self.assertEqual(200, self.get_json("/api/state").status)
        # A refused sign-in with the planted password.
        self.simulator.write_scenario(default_scenario(planted + "-anders"))
        self.assert_error(self.post_json("/api/credentials/test"), 400)

        reveal = self.post_json("/api/credentials/reveal")
        self.assertEqual({"username": DEMO_USER, "password": planted}, reveal.json(), "the password is stored")
        self.assertTrue(self.gateway_requests(), "the routes went online")

        forms = encoded_forms(planted) | encoded_forms(tail)
        for method, path, response in self.answers:
            if path == "/api/credentials/reveal":
                continue
            with self.subTest(answer="%s %s" % (method, path)):
                for form in forms:
                    self.assertNotIn(form, response.raw)
        files = []
        for folder, _, names in os.walk(self.data_root):
            files += [os.path.join(folder, name) for name in names]
        self.assertTrue(any(name.endswith(".sqlite3") for name in files), files)
        self.assertTrue(any("fehlerberichte" in name for name in files), files)
        for path in files:
            with open(path, "rb") as handle:
                content = handle.read()
            with self.subTest(file=os.path.relpath(path, self.data_root)):
                for form in forms:
                    self.assertNotIn(form, content)
        with self.subTest("server output"):
            output = (self.server.stderr() + "\n".join(self.server.stdout_lines)).encode("utf-8")
            for form in forms:
                self.assertNotIn(form, output)


if __name__ == "__main__":
    unittest.main()
