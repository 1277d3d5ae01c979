# Start and stop of the real binary: the log's start line, a clean Ctrl+C and
# the silent end of a second instance on the same data root.
import os
import time
import unittest

from quellmar_process import (QuellmarTestCase, exchange, free_port, listener_on, parse_log_line,
                              request_bytes)


def local_offset():
    offset = time.localtime().tm_gmtoff
    sign = "-" if offset < 0 else "+"
    minutes = abs(offset) // 60
    return "%s%02d%02d" % (sign, minutes // 60, minutes % 60)


class LifecycleTest(QuellmarTestCase):
    def test_interrupt_ends_with_status_0_after_the_start_line(self):
        server = self.start_server()
        self.assertEqual(["API bereit: http://127.0.0.1:%d/api/health" % server.port], server.stdout_lines)
        self.assertEqual(0, server.interrupt())
        self.assertFalse(listener_on(server.port), "the listening socket is closed")

        lines = self.log_lines()
        self.assertEqual(1, len(lines), lines)
        self.assertRegex(lines[0], r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}[+-]\d{4} \| INFO    \| Quellmar \| "
                                   r"Programmprotokoll gestartet oder fortgesetzt\.$")
        stamp, _, _, _ = parse_log_line(lines[0])
        self.assertEqual(local_offset(), stamp[-5:])
        self.assertTrue(os.path.exists(os.path.join(self.data_root, "locks",
                                                    "Local-Ostrevan-QuellmarWeb-SingleInstance.lock")))

    def test_a_second_start_continues_the_log_of_the_first(self):
        first = self.start_server()
        self.assertEqual(0, first.interrupt())
        self.start_server()
        lines = self.log_lines()
        self.assertEqual(2, len(lines), lines)
        for line in lines:
            self.assertEqual("Programmprotokoll gestartet oder fortgesetzt.", parse_log_line(line)[3])

    def test_second_instance_on_the_same_data_root_ends_silently(self):
        first = self.start_server()
        log_before = self.log_lines()
        other_port = free_port()
        started = time.monotonic()
        status, stdout, stderr = self.run_once(["--no-browser", "--port", str(other_port)])
        self.assertEqual(0, status, stderr)
        self.assertLess(time.monotonic() - started, 8, "ends at once")
        self.assertEqual("", stdout)
        self.assertEqual("", stderr)
        self.assertEqual(log_before, self.log_lines(), "the second instance logs nothing")
        self.assertFalse(listener_on(other_port))

        answer = exchange(first.port, request_bytes("GET", "/api/health", [("Host", "127.0.0.1:%d" % first.port)]))
        self.assertEqual(200, answer.status, answer)
        self.assertEqual(0, first.interrupt())

    def test_start_prepares_both_project_databases(self):
        server = self.start_server()
        for name in ("fahrplaene.sqlite3", "reservierer.sqlite3"):
            self.assertTrue(os.path.isfile(os.path.join(self.data_root, "data", name)), name)
        self.assertEqual(0, server.interrupt())

    def test_database_failure_ends_with_status_1_before_the_log_is_opened(self):
        # A file where the data folder belongs: no database can be made there.
        with open(os.path.join(self.data_root, "data"), "w") as blocker:
            blocker.write("kein Ordner")
        status, stdout, stderr = self.run_once(["--no-browser", "--port", str(free_port())])
        self.assertEqual(1, status, stderr)
        self.assertEqual("", stdout)
        self.assertNotEqual("", stderr.strip())
        self.assertFalse(os.path.exists(self.log_path), "the log is opened only after the databases")

    def test_another_data_root_is_another_instance(self):
        self.start_server()
        other_root = os.path.join(self.workdir, "other-data")
        os.makedirs(other_root)
        second = self.start_server(data_root=other_root)
        answer = exchange(second.port, request_bytes("GET", "/api/health", [("Host", "127.0.0.1:%d" % second.port)]))
        self.assertEqual(200, answer.status, answer)


if __name__ == "__main__":
    unittest.main()
