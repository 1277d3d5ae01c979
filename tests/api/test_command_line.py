# The command line of the real binary: refused values end with status 2 before
# anything is locked or logged; the edge ports really start a server.
import os
import unittest

from quellmar_process import QuellmarTestCase, exchange, port_is_free, request_bytes

PORT_MESSAGE = "Der Port muss zwischen 1024 und 65535 liegen."


class CommandLineTest(QuellmarTestCase):
    def test_refused_command_lines_end_with_status_2_and_leave_no_trace(self):
        cases = [
            # arguments, text that standard error must hold (None: just the usage)
            (["--port", "1023"], PORT_MESSAGE),
            (["--port", "65536"], PORT_MESSAGE),
            (["--port", "0"], PORT_MESSAGE),
            (["--port", "-8765"], PORT_MESSAGE),
            (["--port", "abc"], None),
            (["--port", "87.5"], None),
            (["--port", ""], None),
            (["--port"], None),
            (["--no-browser", "--port"], None),
            (["--frontend-url"], None),
            (["--unbekannt"], None),
            (["--no-browser", "--verbose"], None),
            (["extra"], None),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, stdout, stderr = self.run_once(args)
                self.assertEqual(2, status, stderr)
                self.assertIn("--port", stderr, "usage text on standard error")
                if message is not None:
                    self.assertIn(message, stderr)
                self.assertNotIn("API bereit", stdout)
                self.assertFalse(os.path.exists(os.path.join(self.data_root, "logs")), "no log written")
                self.assertFalse(os.path.exists(os.path.join(self.data_root, "locks")), "no lock taken")

    def test_help_prints_the_usage_and_ends_with_status_0(self):
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                status, stdout, stderr = self.run_once([option])
                self.assertEqual(0, status, stderr)
                for name in ("--port", "--frontend-url", "--no-browser"):
                    self.assertIn(name, stdout)
                self.assertFalse(os.path.exists(os.path.join(self.data_root, "logs")))
                self.assertFalse(os.path.exists(os.path.join(self.data_root, "locks")))

    def test_the_edge_ports_start_a_server(self):
        for port in (1024, 65535):
            with self.subTest(port=port):
                if not port_is_free(port):
                    self.skipTest("port %d is in use on this machine" % port)
                server = self.start_server(port=port)
                answer = exchange(port, request_bytes("GET", "/api/health", [("Host", "127.0.0.1:%d" % port)]))
                self.assertEqual(200, answer.status, answer)
                self.assertEqual(0, server.interrupt())


if __name__ == "__main__":
    unittest.main()
