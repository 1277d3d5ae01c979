# The browser gate as a whole: every combination of Origin, Host and token
# against a reading route, a writing route, a static file and a preflight, so
# that no pairing of a good value with a bad one slips through.
import itertools
import json
import unittest

import quellmar_process as qp
from api_harness import ApiTestCase, log_entries
from quellmar_process import exchange, request_bytes

ORIGIN_REFUSED = "Diese Browserquelle ist nicht freigegeben."
TOKEN_REFUSED = "Das lokale Sicherheitstoken fehlt oder ist ungültig."
STATIC_FILE = "/assets/app-1234.js"


class SecurityMatrixTest(ApiTestCase):
    def origins(self):
        """(kind, Origin value or None)."""
        return [
            ("none", None),
            ("allowed", "http://127.0.0.1:%d" % self.port),
            ("allowed", "http://localhost:3000"),
            ("allowed", "https://nas.home.arpa"),
            ("foreign", "https://evil.example"),
            ("null", "null"),
        ]

    def hosts(self):
        """(kind, Host value or None)."""
        return [
            ("none", None),
            ("good", "127.0.0.1:%d" % self.port),
            ("good", "localhost:%d" % self.port),
            ("foreign", "www.example.org"),
            # A name of the attacker's that now resolves to 127.0.0.1, with our port.
            ("rebinding", "rebind.attacker.example:%d" % self.port),
        ]

    def tokens(self):
        return [("missing", None), ("wrong", "x" * 43), ("right", self.token())]

    @staticmethod
    def expected(request, origin_kind, host_kind, token_kind):
        """(status, JSON error message, "page" or None) the gate must give."""
        host_bad = host_kind in ("foreign", "rebinding")
        origin_bad = origin_kind in ("foreign", "null")
        if request == "state":
            return (403, ORIGIN_REFUSED) if host_bad or origin_bad else (200, None)
        if request == "write":
            if host_bad or origin_bad:
                return 403, ORIGIN_REFUSED
            return (200, None) if token_kind == "right" else (403, TOKEN_REFUSED)
        if request == "static":
            return (403, "page") if host_bad else (200, None)
        return (403, "page") if host_bad or origin_bad else (204, None)

    def send(self, request, origin, host, token, message):
        headers = [("Host", host), ("Origin", origin), ("X-Faehre-Token", token)]
        if request == "state":
            raw = request_bytes("GET", "/api/state", headers)
        elif request == "write":
            body = json.dumps({"message": message}).encode("utf-8")
            headers += [("Content-Type", "application/json"), ("Content-Length", str(len(body)))]
            raw = request_bytes("POST", "/api/errors/log", headers, body)
        elif request == "static":
            raw = request_bytes("GET", STATIC_FILE, headers)
        else:
            headers += [("Access-Control-Request-Method", "POST"),
                        ("Access-Control-Request-Headers", "content-type, x-faehre-token")]
            raw = request_bytes("OPTIONS", "/api/errors/log", headers)
        return exchange(self.port, raw)

    def webapp_messages(self):
        return [message for level, component, message in log_entries(self.log_lines())
                if component == "Quellmar-WebApp"]

    def test_every_combination_of_origin_host_and_token(self):
        accepted_messages = []
        cells = itertools.product(["state", "write", "static", "options"], self.origins(), self.hosts(),
                                  self.tokens())
        for number, (request, (origin_kind, origin), (host_kind, host), (token_kind, token)) in enumerate(cells):
            message = "Matrixzelle-%03d" % number
            status, detail = self.expected(request, origin_kind, host_kind, token_kind)
            with self.subTest(request=request, origin=origin, host=host, token=token_kind):
                answer = self.send(request, origin, host, token, message)
                self.assert_server_header_first(answer)
                self.assertEqual(status, answer.status, answer)
                acao = answer.all("Access-Control-Allow-Origin")
                if detail == "page":
                    self.assert_error_page(answer, status)
                    self.assertEqual([], acao, answer)
                elif request == "static":
                    self.assertEqual(qp.APP_JS, answer.body)
                    self.assertEqual([], acao, "a foreign page must never read a static file's answer")
                elif request == "options":
                    self.assertEqual(b"", answer.body)
                    self.assertEqual([origin] if origin else [], acao, answer)
                    self.assertEqual([], answer.all("Vary"), answer)
                else:
                    if detail is not None:
                        self.assert_error(answer, status, detail)
                    # The JSON answer is readable only by an allowed origin, refusals included.
                    readable = origin_kind == "allowed"
                    self.assertEqual([origin] if readable else [], acao, answer)
                    self.assertEqual(["Origin"] if readable else [], answer.all("Vary"), answer)
                if request == "state" and status == 200:
                    self.assertEqual(self.token(), answer.json()["csrf_token"])
                if request == "write" and status == 200:
                    self.assertEqual({"logged": True}, answer.json())
                    accepted_messages.append(message)
                if status != 200:
                    self.assertNotIn(self.token().encode(), answer.raw, "a refusal never hands out the token")
        # Only the accepted writing requests had an effect.
        self.assertEqual(4 * 3, len(accepted_messages), "allowed or no origin, no or good Host, right token")
        self.assertEqual(accepted_messages, self.webapp_messages())


if __name__ == "__main__":
    unittest.main()
