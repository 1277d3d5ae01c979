# The request log of the running server: one line per answer with the request
# line as received, one more before every error page, the failure line of the
# API's refusals, and never a header value or a request body.
import os
import unittest

from quellmar_process import QuellmarTestCase, exchange, parse_log_line, request_bytes

SECRET = "Geheim-PW-4711"
WEB = "Quellmar-WebAPI"


class RequestLogTest(QuellmarTestCase):
    def setUp(self):
        super().setUp()
        self.server = self.start_server()
        self.host = "127.0.0.1:%d" % self.server.port

    def new_lines(self, before):
        return [parse_log_line(line)[1:] for line in self.log_lines()[before:]]

    def test_every_answer_writes_its_request_line(self):
        host = self.host
        cases = [
            # raw request, expected new lines as (level, component, message); for ERROR lines
            # the message is a text the line must contain
            ("GET /api/health?x=1&y=%%20 HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, '"GET /api/health?x=1&y=%20 HTTP/1.1" 200 -')]),
            ("GET /api/health HTTP/1.0\r\n\r\n",
             [("INFO", WEB, '"GET /api/health HTTP/1.0" 200 -')]),
            ("GET /assets/app-1234.js HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, '"GET /assets/app-1234.js HTTP/1.1" 200 -')]),
            ("GET /api/unknown HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, '"GET /api/unknown HTTP/1.1" 404 -')]),
            ("GET /fehlt.png HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, "code 404, message Not Found"), ("INFO", WEB, '"GET /fehlt.png HTTP/1.1" 404 -')]),
            ("GET /%%2e%%2e/secret.txt HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, "code 403, message Forbidden"),
              ("INFO", WEB, '"GET /%2e%2e/secret.txt HTTP/1.1" 403 -')]),
            ("OPTIONS /api/settings HTTP/1.1\r\nHost: %s\r\nOrigin: https://evil.example\r\n\r\n" % host,
             [("INFO", WEB, "code 403, message Forbidden"), ("INFO", WEB, '"OPTIONS /api/settings HTTP/1.1" 403 -')]),
            ("OPTIONS /api/settings HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, '"OPTIONS /api/settings HTTP/1.1" 204 -')]),
            ("PUT /api/settings HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, "code 501, message Not Implemented"), ("INFO", WEB, '"PUT /api/settings HTTP/1.1" 501 -')]),
            ("HEAD / HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("INFO", WEB, "code 501, message Not Implemented"), ("INFO", WEB, '"HEAD / HTTP/1.1" 501 -')]),
            ("Unsinn\r\n\r\n",
             [("INFO", WEB, "code 400, message Bad Request"), ("INFO", WEB, '"Unsinn" 400 -')]),
            ("POST /api/x HTTP/1.1\r\nHost: %s\r\nContent-Length: abc\r\n\r\n" % host,
             [("INFO", WEB, "code 400, message Bad Request"), ("INFO", WEB, '"POST /api/x HTTP/1.1" 400 -')]),
            ("POST /api/x HTTP/1.1\r\nHost: %s\r\n\r\n" % host,
             [("ERROR", WEB, "Das lokale Sicherheitstoken fehlt oder ist ungültig."),
              ("INFO", WEB, '"POST /api/x HTTP/1.1" 403 -')]),
            ("DELETE /api/tasks/client HTTP/1.1\r\nHost: %s\r\nOrigin: https://evil.example\r\n\r\n" % host,
             [("ERROR", WEB, "Diese Browserquelle ist nicht freigegeben."),
              ("INFO", WEB, '"DELETE /api/tasks/client HTTP/1.1" 403 -')]),
            ("GET /api/health HTTP/1.1\r\nHost: evil.example\r\n\r\n",
             [("ERROR", WEB, "Diese Browserquelle ist nicht freigegeben."),
              ("INFO", WEB, '"GET /api/health HTTP/1.1" 403 -')]),
            ("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n",
             [("INFO", WEB, "code 403, message Forbidden"), ("INFO", WEB, '"GET / HTTP/1.1" 403 -')]),
        ]
        for raw, expected in cases:
            with self.subTest(raw=raw):
                before = len(self.log_lines())
                exchange(self.server.port, raw.encode("utf-8"))
                lines = self.new_lines(before)
                self.assertEqual(len(expected), len(lines), lines)
                for (level, component, message), (got_level, got_component, got_message) in zip(expected, lines):
                    self.assertEqual(level, got_level.rstrip(), lines)
                    self.assertEqual(component, got_component, lines)
                    if level == "ERROR":
                        self.assertIn(message, got_message)
                    else:
                        self.assertEqual(message, got_message)

    def test_header_values_and_bodies_never_reach_the_data_root(self):
        host = self.host
        allowed = "http://127.0.0.1:%d" % self.server.port
        body = ('{"passwort": "%s"}' % SECRET).encode("utf-8")
        secret_headers = [("X-Faehre-Token", SECRET), ("Cookie", "sitzung=" + SECRET),
                          ("Authorization", "Basic " + SECRET)]
        json_body = [("Content-Type", "application/json"), ("Content-Length", str(len(body)))]
        requests = [
            request_bytes("GET", "/api/health", [("Host", host)] + secret_headers),
            request_bytes("GET", "/api/unknown", [("Host", host)] + secret_headers),
            request_bytes("GET", "/fehlt.png", [("Host", host)] + secret_headers),
            request_bytes("GET", "/index.html", [("Host", host)] + secret_headers),
            request_bytes("POST", "/api/settings", [("Host", host), ("Origin", allowed)] + secret_headers + json_body,
                          body),
            request_bytes("POST", "/api/settings", [("Host", host), ("Origin", "https://evil.example")]
                          + secret_headers + json_body, body),
            request_bytes("POST", "/api/errors/log", [("Host", "evil.example")] + secret_headers + json_body, body),
            request_bytes("DELETE", "/api/watches/1", [("Host", host)] + secret_headers + json_body, body),
            request_bytes("OPTIONS", "/api/settings", [("Host", host), ("Origin", "https://evil.example")]
                          + secret_headers),
            request_bytes("PUT", "/api/settings", [("Host", host)] + secret_headers + json_body, body),
            request_bytes("GET", "/", [("Host", host), ("X-Kaputt " + SECRET, SECRET)]),
            request_bytes("POST", "/api/x", [("Host", host), ("Cookie", SECRET), ("Content-Length", SECRET)], body),
        ]
        for raw in requests:
            with self.subTest(raw=raw):
                answer = exchange(self.server.port, raw)
                self.assertNotIn(SECRET.encode(), answer.body)
        request_lines = [parse_log_line(line)[3] for line in self.log_lines()
                         if parse_log_line(line)[2] == WEB and parse_log_line(line)[3].startswith('"')]
        self.assertEqual(len(requests), len(request_lines), "every request was answered and logged")
        self.assertEqual(0, self.server.interrupt())

        for folder, _, files in os.walk(self.data_root):
            for name in files:
                path = os.path.join(folder, name)
                with self.subTest(file=path):
                    with open(path, "rb") as handle:
                        self.assertNotIn(SECRET.encode(), handle.read())


if __name__ == "__main__":
    unittest.main()
