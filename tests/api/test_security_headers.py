# Values the server echoes back — the Origin in Access-Control-Allow-Origin,
# the request line and front-end messages in the log — must never split a
# header or a log line, whatever CR, LF, NUL or non-ASCII bytes a client puts
# into them. (The redirect's Location: test_legacy_redirect, on its fixed ports.)
import unittest

from api_harness import ApiTestCase
from quellmar_process import LOG_LINE, QuellmarTestCase, send_raw

JSON_HEADERS = [b"Server", b"Date", b"Content-Type", b"Content-Length", b"Cache-Control",
                b"X-Content-Type-Options", b"Content-Security-Policy"]
CORS_HEADERS = [b"Access-Control-Allow-Origin", b"Vary"]
PAGE_HEADERS = [b"Server", b"Date", b"Content-Type", b"Content-Length", b"X-Content-Type-Options"]
PREFLIGHT_HEADERS = [b"Server", b"Date", b"Access-Control-Allow-Origin", b"Access-Control-Allow-Headers",
                     b"Access-Control-Allow-Methods", b"Access-Control-Max-Age"]


class HeaderLines:
    """The raw head of an answer, split only where HTTP splits it: at CR LF."""

    def __init__(self, raw):
        head, separator, self.body = raw.partition(b"\r\n\r\n")
        if not separator:
            raise AssertionError("answer without a complete head: %r" % raw[:300])
        self.lines = head.split(b"\r\n")
        self.status = int(self.lines[0].split(b" ")[1])
        self.fields = [tuple(line.split(b": ", 1)) for line in self.lines[1:]]

    def names(self):
        return [field[0] for field in self.fields]

    def value(self, name):
        values = [field[1] for field in self.fields if field[0] == name]
        return values[0] if len(values) == 1 else None


def assert_unsplit(test, raw, expected_names):
    """Every head line is one whole header of the expected set, and the body is
    exactly as long as announced; the parsed head for further checks."""
    head = HeaderLines(raw)
    for line in head.lines:
        test.assertNotIn(b"\r", line, raw)
        test.assertNotIn(b"\n", line, raw)
        test.assertNotIn(b"\x00", line, raw)
        test.assertFalse(line[:1] in (b" ", b"\t"), "a folded continuation line: %r" % raw)
    test.assertEqual(expected_names, head.names(), raw)
    if b"Content-Length" in expected_names:
        test.assertEqual(int(head.value(b"Content-Length")), len(head.body), raw)
    return head


def assert_log_unsplit(test, path):
    """The log is UTF-8 with whole lines only, none holding a CR or NUL."""
    with open(path, "rb") as handle:
        content = handle.read()
    text = content.decode("utf-8")
    test.assertNotIn("\x00", text)
    test.assertNotIn("\r", text)
    lines = text.split("\n")
    test.assertEqual("", lines[-1], "the log ends with a line break")
    for line in lines[:-1]:
        test.assertRegex(line, LOG_LINE)
    return lines[:-1]


# Origin values as raw bytes: the obs-fold, bare CR and LF, NUL, percent-encoded
# and raw non-ASCII spellings of an injection.
ALLOWED = b"http://localhost:3000"
ORIGIN_CASES = [
    # raw Origin value, echoed (None: refused or not parsed, so nothing echoed)
    (ALLOWED + b"\r\n Set-Cookie: sitzung=gestohlen", None),
    (ALLOWED + b"/\r\n\tSet-Cookie: sitzung=gestohlen", ALLOWED + b"/ Set-Cookie: sitzung=gestohlen"),
    (ALLOWED + b"\rSet-Cookie: sitzung=gestohlen", None),
    (ALLOWED + b"\nSet-Cookie: sitzung=gestohlen", None),
    (ALLOWED + b"/\r\r\nSet-Cookie: sitzung=gestohlen", None),
    (ALLOWED + b"\x00Set-Cookie: sitzung=gestohlen", None),
    (ALLOWED + b"/%0d%0aSet-Cookie:%20sitzung=gestohlen", ALLOWED + b"/%0d%0aSet-Cookie:%20sitzung=gestohlen"),
    (ALLOWED + b"/\xc3\xa4\xe2\x80\xa8\xc2\x85Set-Cookie: x", ALLOWED + b"/\xc3\xa4\xe2\x80\xa8\xc2\x85Set-Cookie: x"),
    (ALLOWED + b"/\xff\xfe\x85", ALLOWED + b"/\xff\xfe\x85"),
    (b"http://localhost\xe3\x80\x80:3000", None),
    (b"https://evil.example\r\n Access-Control-Allow-Origin: *", None),
]


class OriginEchoTest(QuellmarTestCase):
    def setUp(self):
        super().setUp()
        self.server = self.start_server()
        self.port = self.server.port

    def send(self, method, target, origin):
        raw = (b"%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: %s\r\n\r\n"
               % (method.encode(), target.encode(), self.port, origin))
        return send_raw(self.port, raw)

    def test_the_echoed_origin_never_splits_a_header(self):
        requests = [
            # method, target, status when parsed and allowed, head when allowed, head when refused
            ("GET", "/api/health", 200, JSON_HEADERS + CORS_HEADERS, JSON_HEADERS),
            ("GET", "/api/unbekannt", 404, JSON_HEADERS + CORS_HEADERS, JSON_HEADERS),
            ("POST", "/api/nirgendwo", 403, JSON_HEADERS + CORS_HEADERS, JSON_HEADERS),
            ("OPTIONS", "/api/settings", 204, PREFLIGHT_HEADERS, PAGE_HEADERS),
        ]
        for origin, echoed in ORIGIN_CASES:
            for method, target, status, allowed_head, refused_head in requests:
                with self.subTest(origin=origin, method=method):
                    raw = self.send(method, target, origin)
                    status_line = HeaderLines(raw).status
                    if status_line == 400:
                        # The parser threw the request out; its error page echoes nothing.
                        self.assertIsNone(echoed, raw)
                        assert_unsplit(self, raw, PAGE_HEADERS)
                        continue
                    if echoed is None:
                        expected_status = 403 if method == "OPTIONS" else status
                        self.assertEqual(expected_status, status_line, raw)
                        assert_unsplit(self, raw, refused_head)
                        continue
                    self.assertEqual(status, status_line, raw)
                    head = assert_unsplit(self, raw, allowed_head)
                    self.assertEqual(echoed, head.value(b"Access-Control-Allow-Origin"))
        self.assertNotIn(b"gestohlen", b"".join(line.encode() for line in assert_log_unsplit(self, self.log_path)))


class LogLineTest(ApiTestCase):
    def test_request_lines_and_messages_stay_one_log_line_each(self):
        port = self.port
        raw_requests = [
            b"GET /a\xffb HTTP/1.1\r\n",
            b"GET /a\x85b\xe2\x80\xa8c\xe2\x80\xa9 HTTP/1.1\r\n",
            b"GET /a\rb HTTP/1.1\r\n",
            b"GET /a\x00b HTTP/1.1\r\n",
            b"GET /a%0d%0a2026-01-01%2000:00:00+0000%20|%20ERROR HTTP/1.1\r\n",
            b"GET /api/x\r\nGET /api/y HTTP/1.1\r\n",
            b"GET /\x1b[31mrot\x1b[0m HTTP/1.1\r\n",
        ]
        for request_line in raw_requests:
            with self.subTest(request_line=request_line):
                raw = send_raw(port, request_line + b"Host: 127.0.0.1:%d\r\n\r\n" % port)
                assert_unsplit(self, raw, HeaderLines(raw).names())
        messages = [
            "Zeile 1\r\n2026-01-01 00:00:00+0000 | ERROR | Quellmar | untergeschoben",
            "nur CR\rdanach",
            "NUL\u0000danach",
            "Trenner\u2028und\u2029und\u0085danach",
            "Tab\tund\vund\fdanach",
        ]
        self.token()
        for message in messages:
            with self.subTest(message=message):
                before = len(self.log_lines())
                self.assertEqual(200, self.post_json("/api/errors/log", {"message": message}).status)
                lines = assert_log_unsplit(self, self.log_path)
                # The message and the request line, nothing more.
                self.assertEqual(2, len(lines) - before, lines[before:])
                self.assertIn("| Quellmar-WebApp |", lines[before])
        lines = assert_log_unsplit(self, self.log_path)
        self.assertFalse(any(line.startswith("2026-01-01") for line in lines), "no forged log line")
        self.assertFalse(any("untergeschoben" in line and "Quellmar-WebApp" not in line for line in lines))


if __name__ == "__main__":
    unittest.main()
