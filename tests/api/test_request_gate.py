# The request gate of the running server: JSON answers and their headers, the
# origin and token refusals of writing requests, preflight, methods the server
# does not serve, unreadable requests and the Host check against DNS rebinding.
import socket
import unittest

from quellmar_process import QuellmarTestCase, exchange, receive_all, request_bytes

JSON_CSP = "default-src 'none'; frame-ancestors 'none'"
ORIGIN_REFUSED = "Diese Browserquelle ist nicht freigegeben."
TOKEN_REFUSED = "Das lokale Sicherheitstoken fehlt oder ist ungültig."
UNKNOWN_PATH = "Unbekannter API-Pfad."
HEALTH = {"ok": True, "version": "2.9.5"}


class RequestGateTest(QuellmarTestCase):
    def setUp(self):
        super().setUp()
        self.server = self.start_server()
        self.port = self.server.port
        self.host = "127.0.0.1:%d" % self.port

    def send(self, method, target, headers=(), body=b"", host=True):
        all_headers = ([("Host", self.host)] if host else []) + list(headers)
        return exchange(self.port, request_bytes(method, target, all_headers, body))

    def json_headers(self, body, origin=None):
        headers = [
            ("Content-Type", "application/json; charset=utf-8"),
            ("Content-Length", str(len(body))),
            ("Cache-Control", "no-store"),
            ("X-Content-Type-Options", "nosniff"),
            ("Content-Security-Policy", JSON_CSP),
        ]
        if origin is not None:
            headers += [("Access-Control-Allow-Origin", origin), ("Vary", "Origin")]
        return headers

    def test_health_answers_with_cors_headers_only_for_allowed_origins(self):
        port = self.port
        cases = [
            # Origin header value (None: no header), allowed
            (None, False),
            ("", False),
            ("http://127.0.0.1:%d" % port, True),
            ("http://localhost:%d" % port, True),
            ("http://LocalHost:%d" % port, True),
            ("HTTP://127.0.0.1:%d" % port, True),
            ("http://localhost:3000", True),
            ("http://127.0.0.1:3000", True),
            ("https://nas.home.arpa", True),
            ("https://NAS.Home.Arpa:8443", True),
            ("http://localhost", False),
            ("http://localhost:%d0" % port, False),
            ("http://localhost:0%d" % port, True),
            ("http://localhost:99999", False),
            ("http://localhost:abc", False),
            ("http://[::1]:%d" % port, False),
            ("https://localhost:%d" % port, False),
            ("http://nas.home.arpa", False),
            ("https://home.arpa.evil.example", False),
            ("https://evil.example", False),
            ("null", False),
        ]
        for origin, allowed in cases:
            with self.subTest(origin=origin):
                answer = self.send("GET", "/api/health", [("Origin", origin)])
                self.assert_json_answer(answer, 200, HEALTH)
                self.assert_server_header_first(answer)
                self.assertEqual(self.json_headers(answer.body, origin if allowed else None), answer.headers[2:])

    def test_unknown_api_paths_answer_404_whatever_the_origin(self):
        cases = [
            ("/api/unknown", None),
            ("/api/unknown?x=1", "http://localhost:3000"),
            ("/api/unknown", "https://evil.example"),
            ("/api/", "null"),
            ("/api/Health", None),
            ("/api/health/", None),
        ]
        for target, origin in cases:
            with self.subTest(target=target, origin=origin):
                answer = self.send("GET", target, [("Origin", origin)])
                self.assert_json_answer(answer, 404, {"error": UNKNOWN_PATH})
                self.assertEqual("Not Found", answer.reason)
                expected_origin = origin if origin == "http://localhost:3000" else None
                self.assertEqual(self.json_headers(answer.body, expected_origin), answer.headers[2:])

    def test_writing_requests_without_a_valid_token_are_refused(self):
        allowed = "http://127.0.0.1:%d" % self.port
        json_type = ("Content-Type", "application/json")
        body = b'{"a": 1}'
        cases = [
            # method, target, headers, body, message
            ("POST", "/api/nirgendwo", [json_type], body, TOKEN_REFUSED),
            ("POST", "/api/settings", [json_type], body, TOKEN_REFUSED),
            ("POST", "/api/nirgendwo", [("Origin", allowed), json_type], body, TOKEN_REFUSED),
            ("POST", "/api/nirgendwo", [("Origin", allowed), ("X-Faehre-Token", "falsch"), json_type], body,
             TOKEN_REFUSED),
            ("POST", "/api/nirgendwo", [("X-Faehre-Token", ""), json_type], body, TOKEN_REFUSED),
            ("POST", "/api/nirgendwo", [], b"", TOKEN_REFUSED),
            ("POST", "/nicht-api", [("Content-Type", "text/plain")], b"x", TOKEN_REFUSED),
            ("POST", "/api/nirgendwo", [("Origin", "https://evil.example"), json_type], body, ORIGIN_REFUSED),
            ("POST", "/api/nirgendwo", [("Origin", "null"), ("X-Faehre-Token", "falsch")], body, ORIGIN_REFUSED),
            ("POST", "/api/settings", [("Origin", "http://localhost")], body, ORIGIN_REFUSED),
            ("DELETE", "/api/watches/1", [json_type], b"", TOKEN_REFUSED),
            ("DELETE", "/api/nirgendwo", [("Origin", allowed)], b"", TOKEN_REFUSED),
            ("DELETE", "/api/tasks/client", [("Origin", "https://evil.example")], b"", ORIGIN_REFUSED),
        ]
        for method, target, headers, request_body, message in cases:
            with self.subTest(method=method, target=target, headers=headers):
                if request_body:
                    headers = headers + [("Content-Length", str(len(request_body)))]
                answer = self.send(method, target, headers, request_body)
                self.assert_json_answer(answer, 403, {"error": message})
                self.assertEqual("Forbidden", answer.reason)
                self.assert_server_header_first(answer)

    def test_preflight(self):
        port = self.port
        cases = [
            # target, Origin, allowed
            ("/api/settings", "http://127.0.0.1:%d" % port, True),
            ("/api/settings", "http://LOCALHOST:3000", True),
            ("/irgendwas?x=1", "https://nas.home.arpa", True),
            ("/api/settings", None, True),
            ("/api/settings", "https://evil.example", False),
            ("/api/settings", "null", False),
            ("/", "http://localhost", False),
        ]
        for target, origin, allowed in cases:
            with self.subTest(target=target, origin=origin):
                answer = self.send("OPTIONS", target, [("Origin", origin)])
                self.assert_server_header_first(answer)
                if not allowed:
                    self.assert_error_page(answer, 403)
                    self.assertIsNone(answer.header("Access-Control-Allow-Origin"))
                    continue
                self.assertEqual(204, answer.status, answer)
                self.assertEqual("No Content", answer.reason)
                expected = [("Access-Control-Allow-Origin", origin)] if origin else []
                expected += [
                    ("Access-Control-Allow-Headers", "Content-Type, X-Faehre-Token"),
                    ("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS"),
                    ("Access-Control-Max-Age", "600"),
                ]
                self.assertEqual(expected, answer.headers[2:])
                self.assertEqual(b"", answer.body)

    def test_methods_and_requests_the_server_does_not_serve(self):
        cases = [
            # raw request, status
            (b"HEAD / HTTP/1.1\r\nHost: %s\r\n\r\n", 501),
            (b"HEAD /api/health HTTP/1.0\r\n\r\n", 501),
            (b"PUT /api/settings HTTP/1.1\r\nHost: %s\r\nContent-Length: 2\r\n\r\n{}", 501),
            (b"PATCH /api/settings HTTP/1.1\r\nHost: %s\r\n\r\n", 501),
            (b"get /api/health HTTP/1.1\r\nHost: %s\r\n\r\n", 501),
            (b"Get / HTTP/1.1\r\nHost: %s\r\n\r\n", 501),
            (b"BREW /kanne HTTP/1.1\r\nHost: %s\r\n\r\n", 501),
            (b"GARBAGE\r\n\r\n", 400),
            (b"GET\r\n\r\n", 400),
            (b"GET / HTTP/9.x\r\n\r\n", 400),
            (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400),
            (b"GET / HTTP/1.1\r\nHost: %s\r\nKopfzeile ohne Doppelpunkt\r\n\r\n", 400),
            (b"POST /api/x HTTP/1.1\r\nHost: %s\r\nContent-Length: abc\r\n\r\n", 400),
            (b"POST /api/x HTTP/1.1\r\nHost: %s\r\nContent-Length: -1\r\n\r\n", 400),
            (b"POST /api/x HTTP/1.1\r\nHost: %s\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400),
            (b"GET / HTTP/1.1\r\nHost: %s\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400),
        ]
        for raw, status in cases:
            with self.subTest(raw=raw):
                data = raw.replace(b"%s", self.host.encode()) if b"%s" in raw else raw
                answer = exchange(self.port, data)
                if raw.startswith(b"HEAD "):
                    # The page's headers, never its body.
                    self.assertEqual(status, answer.status)
                    self.assertEqual(b"", answer.body)
                    self.assertNotEqual("0", answer.header("Content-Length"))
                else:
                    self.assert_error_page(answer, status)
                self.assert_server_header_first(answer)

    def test_a_client_that_sends_nothing_gets_no_answer(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as connection:
            connection.shutdown(socket.SHUT_WR)
            self.assertEqual(b"", receive_all(connection))
        with socket.create_connection(("127.0.0.1", self.port), timeout=10):
            pass
        answer = self.send("GET", "/api/health")
        self.assertEqual(200, answer.status)
        web_lines = [line for line in self.log_lines() if "| Quellmar-WebAPI |" in line]
        self.assertEqual(1, len(web_lines), web_lines)
        self.assertTrue(web_lines[0].endswith('"GET /api/health HTTP/1.1" 200 -'), web_lines)

    def test_host_check(self):
        port = self.port
        allowed_origin = "http://127.0.0.1:%d" % port
        json_type = ("Content-Type", "application/json")
        page = "page"
        refused = {"error": ORIGIN_REFUSED}
        cases = [
            # method, path, Host (None: no Host header), Origin, expected status, expected body
            ("GET", "/api/health", "127.0.0.1:%d" % port, None, 200, HEALTH),
            ("GET", "/api/health", "localhost:%d" % port, None, 200, HEALTH),
            ("GET", "/api/health", "127.0.0.1:3000", None, 200, HEALTH),
            ("GET", "/api/health", "localhost:3000", None, 200, HEALTH),
            ("GET", "/api/health", "LOCALHOST:%d" % port, None, 200, HEALTH),
            ("GET", "/api/health", "x.home.arpa", None, 200, HEALTH),
            ("GET", "/api/health", "NAS.HOME.ARPA:8443", None, 200, HEALTH),
            ("GET", "/api/health", None, None, 200, HEALTH),
            ("GET", "/index.html", "localhost:%d" % port, None, 200, None),
            ("GET", "/index.html", None, None, 200, None),
            ("GET", "/api/health", "evil.example:%d" % port, None, 403, refused),
            ("GET", "/api/health", "evil.example:%d" % port, allowed_origin, 403, refused),
            ("GET", "/api/health", "127.0.0.1", None, 403, refused),
            ("GET", "/api/health", "localhost", None, 403, refused),
            ("GET", "/api/health", "127.0.0.1:80", None, 403, refused),
            ("GET", "/api/health", "127.0.0.1:0%d" % port, None, 403, refused),
            ("GET", "/api/health", "127.0.0.1:%d:80" % port, None, 403, refused),
            ("GET", "/api/health", "127.0.0.2:%d" % port, None, 403, refused),
            ("GET", "/api/health", "[::1]:%d" % port, None, 403, refused),
            ("GET", "/api/health", "localhost.evil.example:%d" % port, None, 403, refused),
            ("GET", "/api/health", "127.0.0.1.nip.io:%d" % port, None, 403, refused),
            ("GET", "/api/health", "home.arpa.evil.example", None, 403, refused),
            ("GET", "/api/health", "", None, 403, refused),
            ("GET", "/api/unknown", "evil.example:%d" % port, None, 403, refused),
            ("GET", "/api/state", "evil.example:%d" % port, None, 403, refused),
            ("POST", "/api/settings", "evil.example:%d" % port, allowed_origin, 403, refused),
            ("POST", "/api/nirgendwo", "evil.example:%d" % port, None, 403, refused),
            ("DELETE", "/api/tasks/client", "evil.example:%d" % port, None, 403, refused),
            ("POST", "/api/nirgendwo", "localhost:%d" % port, None, 403, {"error": TOKEN_REFUSED}),
            ("GET", "/", "evil.example:%d" % port, None, 403, page),
            ("GET", "/index.html", "evil.example:%d" % port, None, 403, page),
            ("GET", "/assets/app-1234.js", "127.0.0.1", None, 403, page),
            ("GET", "/buchungen/abc", "localhost.evil.example:%d" % port, None, 403, page),
            ("OPTIONS", "/api/settings", "evil.example:%d" % port, allowed_origin, 403, page),
            ("OPTIONS", "/api/settings", "127.0.0.1:%d" % port, allowed_origin, 204, None),
            ("OPTIONS", "/api/settings", None, allowed_origin, 204, None),
        ]
        for method, path, host, origin, status, body in cases:
            with self.subTest(method=method, path=path, host=host, origin=origin):
                headers = [("Host", host), ("Origin", origin)]
                if method in ("POST", "DELETE"):
                    headers.append(json_type)
                answer = self.send(method, path, headers, host=False)
                if body == page:
                    self.assert_error_page(answer, status)
                elif isinstance(body, dict):
                    self.assert_json_answer(answer, status, body)
                else:
                    self.assertEqual(status, answer.status, answer)


if __name__ == "__main__":
    unittest.main()
