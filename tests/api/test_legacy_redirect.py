# The redirect server on the legacy port 3000 that carries old bookmarks over
# to the default port. It needs the fixed ports 8765 and 3000, so every test
# here is skipped on a machine where one of them is already taken.
import socket
import unittest

from quellmar_process import (QuellmarTestCase, exchange, listener_on, parse_log_line, port_is_free,
                              request_bytes)

DEFAULT_PORT = 8765
LEGACY_PORT = 3000


def require_free(*ports):
    for port in ports:
        if not port_is_free(port):
            raise unittest.SkipTest("port %d is in use on this machine" % port)


class LegacyRedirectTest(QuellmarTestCase):
    def test_redirects_to_the_default_port(self):
        require_free(DEFAULT_PORT, LEGACY_PORT)
        self.start_server(port=DEFAULT_PORT)
        host = [("Host", "127.0.0.1:%d" % LEGACY_PORT)]
        cases = [
            # method, target, expected Location (None: 501)
            ("GET", "/index.html?x=1", "http://127.0.0.1:8765/index.html?x=1"),
            ("HEAD", "/index.html?x=1", "http://127.0.0.1:8765/index.html?x=1"),
            ("GET", "/", "http://127.0.0.1:8765/"),
            ("GET", "/buchungen/abc?tag=2025-03-01&x=%20y", "http://127.0.0.1:8765/buchungen/abc?tag=2025-03-01&x=%20y"),
            ("GET", "/api/health", "http://127.0.0.1:8765/api/health"),
            ("GET", "http://example.org/a", "http://127.0.0.1:8765/"),
            ("HEAD", "http://127.0.0.1:3000/index.html?x=1", "http://127.0.0.1:8765/"),
            ("POST", "/index.html", None),
            ("PUT", "/index.html", None),
            ("OPTIONS", "/index.html", None),
        ]
        for method, target, location in cases:
            with self.subTest(method=method, target=target):
                answer = exchange(LEGACY_PORT, request_bytes(method, target, host))
                self.assertEqual("HTTP/1.0", answer.version)
                if location is None:
                    self.assertEqual(501, answer.status, answer)
                    continue
                self.assertEqual(307, answer.status, answer)
                self.assertEqual("Temporary Redirect", answer.reason)
                self.assertEqual([location], answer.all("Location"))
                self.assertEqual(["no-store"], answer.all("Cache-Control"))
                self.assertEqual(b"", answer.body)

        lines = self.log_lines()
        self.assertEqual(["Programmprotokoll gestartet oder fortgesetzt."], [parse_log_line(l)[3] for l in lines],
                         "the redirect server writes nothing to the log")

    def test_garbage_on_the_legacy_port_is_refused_without_a_log_line(self):
        require_free(DEFAULT_PORT, LEGACY_PORT)
        self.start_server(port=DEFAULT_PORT)
        answer = exchange(LEGACY_PORT, b"nonsense\r\n\r\n")
        self.assertEqual(400, answer.status, answer)
        self.assertEqual(1, len(self.log_lines()), self.log_lines())

    def test_no_redirect_server_on_another_port(self):
        require_free(8766, LEGACY_PORT)
        self.start_server(port=8766)
        self.assertFalse(listener_on(LEGACY_PORT))

    def test_an_occupied_legacy_port_is_passed_over_in_silence(self):
        require_free(DEFAULT_PORT, LEGACY_PORT)
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(holder.close)
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", LEGACY_PORT))
        holder.listen(1)

        server = self.start_server(port=DEFAULT_PORT)
        self.assertEqual(["API bereit: http://127.0.0.1:8765/api/health"], server.stdout_lines)
        answer = exchange(DEFAULT_PORT, request_bytes("GET", "/api/health", [("Host", "127.0.0.1:8765")]))
        self.assertEqual(200, answer.status, answer)
        self.assertEqual(0, server.interrupt())
        self.assertEqual("", server.stderr())
        self.assertEqual(["Programmprotokoll gestartet oder fortgesetzt.", '"GET /api/health HTTP/1.1" 200 -'],
                         [parse_log_line(line)[3] for line in self.log_lines()])


if __name__ == "__main__":
    unittest.main()
