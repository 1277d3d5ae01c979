# The scheduled client task on a system without the Windows Task Scheduler:
# nothing is listed, installing and deleting fail with the system's error, and
# the interval setting stays untouched by the failed install.
import unittest

from api_harness import ApiTestCase


class TaskRoutesTest(ApiTestCase):
    settings_overrides = {"watch_interval_minutes": 720}

    def test_listing_is_empty(self):
        for expert in (False, True):
            with self.subTest(expert_mode=expert):
                self.write_settings(expert_mode=expert)
                response = self.get_json("/api/tasks")
                self.assertEqual(200, response.status, response)
                self.assertEqual([("tasks", [])], list(response.json().items()))

    def test_install_fails_and_keeps_the_interval(self):
        response = self.post_json("/api/tasks/install", {"interval_minutes": 60})
        message = self.assert_error(response, 400)
        self.assertNotEqual("Unbekannter API-Pfad.", message)
        self.assertEqual(720, self.read_settings()["watch_interval_minutes"])
        self.assert_error(self.post_json("/api/tasks/install", {"interval_minutes": 45}), 400,
                          "Das Prüfintervall ist nicht freigegeben.")

    def test_delete_fails_without_the_task_tool(self):
        # A missing task is tolerated, a task tool that cannot be started is not.
        response = self.delete_json("/api/tasks/client")
        message = self.assert_error(response, 400)
        self.assertNotEqual("Unbekannter API-Pfad.", message)


if __name__ == "__main__":
    unittest.main()
