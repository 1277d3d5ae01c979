# The redirect server on the legacy port 3000 that carries old bookmarks over
# to the default port. It needs the fixed ports 8765 and 3000, so every test
# here is skipped on a machine where one of them is already taken.
import socket
import unittest

from quellmar_process import (QuellmarTestCase, exchange, listener_on, parse_log_line, port_is_free,
                              request_bytes, send_raw)
from test_security_headers import PAGE_HEADERS, HeaderLines, assert_unsplit

REDIRECT_HEADERS = [b"Server", b"Date", b"Location", b"Cache-Control"]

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

    def test_the_location_never_splits_a_header(self):
        # The target is echoed as received: CR, LF and NUL never get that far,
        # and encoded or non-ASCII ones stay inside the one Location line.
        require_free(DEFAULT_PORT, LEGACY_PORT)
        self.start_server(port=DEFAULT_PORT)
        targets = [
            # raw request target, whether the parser lets it through
            (b"/a\xffb", True),
            (b"/a\x85b\xe2\x80\xa8c", True),
            (b"/%0d%0aSet-Cookie:%20sitzung=gestohlen", True),
            (b"/?x=%0D%0ALocation:%20https://evil.example", True),
            (b"http://evil.example/\xff", True),
            (b"/a\rSet-Cookie:sitzung=gestohlen", False),
            (b"/a\nSet-Cookie:sitzung=gestohlen", False),
            (b"/a\x00Set-Cookie:sitzung=gestohlen", False),
            (b"/a\x7fb", False),
        ]
        for target, parsed in targets:
            with self.subTest(target=target):
                raw = send_raw(LEGACY_PORT, b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:3000\r\n\r\n" % target)
                if not parsed:
                    self.assertEqual(400, HeaderLines(raw).status, raw)
                    assert_unsplit(self, raw, PAGE_HEADERS)
                    continue
                head = assert_unsplit(self, raw, REDIRECT_HEADERS)
                self.assertEqual(307, head.status, raw)
                path = target if target.startswith(b"/") else b"/"
                self.assertEqual(b"http://127.0.0.1:8765" + path, head.value(b"Location"))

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
