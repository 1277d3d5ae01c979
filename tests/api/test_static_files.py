# Static files of the front end as the running server delivers them: media
# types, caching, security headers, the deep-link fallback and the rule that
# nothing outside the static root is ever served.
import unittest

import quellmar_process as qp
from quellmar_process import QuellmarTestCase, exchange, request_bytes

STATIC_CSP = ("default-src 'self'; connect-src 'self'; img-src 'self' data:; font-src 'self'; "
              "style-src 'self' 'unsafe-inline'; script-src 'self'; frame-ancestors 'none'")
IMMUTABLE = "public, max-age=31536000, immutable"


class StaticFilesTest(QuellmarTestCase):
    def setUp(self):
        super().setUp()
        self.server = self.start_server()
        self.host = "127.0.0.1:%d" % self.server.port

    def get(self, target, extra_headers=()):
        return exchange(self.server.port, request_bytes("GET", target, [("Host", self.host)] + list(extra_headers)))

    def test_files_are_served_with_their_type_and_caching(self):
        cases = [
            # target, expected body, Content-Type, Cache-Control
            ("/", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/index.html", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/?x=1", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("//index.html", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/assets/app-1234.js", qp.APP_JS, "text/javascript; charset=utf-8", IMMUTABLE),
            ("/assets/app-1234.js?v=2#frag", qp.APP_JS, "text/javascript; charset=utf-8", IMMUTABLE),
            ("/assets/%61pp-1234.js", qp.APP_JS, "text/javascript; charset=utf-8", IMMUTABLE),
            ("/assets/./app-1234.js", qp.APP_JS, "text/javascript; charset=utf-8", IMMUTABLE),
            ("/docs/../assets/app-1234.js", qp.APP_JS, "text/javascript; charset=utf-8", IMMUTABLE),
            ("/assets/info.json", qp.INFO_JSON, "application/json", IMMUTABLE),
            ("/icons/icon-192.png", qp.ICON_PNG, "image/png", IMMUTABLE),
            ("/manifest.webmanifest", qp.MANIFEST, "application/manifest+json", IMMUTABLE),
            ("/docs/", qp.DOCS_INDEX, "text/html; charset=utf-8", "no-cache"),
            ("/docs/index.html", qp.DOCS_INDEX, "text/html; charset=utf-8", "no-cache"),
            ("/docs/inseln/amrum.html", qp.DOCS_PAGE, "text/html; charset=utf-8", IMMUTABLE),
            # deep links of the single-page front end: no dot in the last component
            ("/buchungen/abc", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/buchungen", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/docs", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/assets/fehlt?x=a.png", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/api", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
            ("/%2fetc/passwd", qp.INDEX_HTML, "text/html; charset=utf-8", "no-cache"),
        ]
        for target, body, content_type, cache_control in cases:
            with self.subTest(target=target):
                answer = self.get(target)
                self.assertEqual(200, answer.status, answer)
                self.assertEqual("OK", answer.reason)
                self.assertEqual(body, answer.body)
                self.assert_server_header_first(answer)
                self.assertEqual([
                    ("Content-Type", content_type),
                    ("Content-Length", str(len(body))),
                    ("X-Content-Type-Options", "nosniff"),
                    ("Content-Security-Policy", STATIC_CSP),
                    ("Cache-Control", cache_control),
                ], answer.headers[2:])

    def test_paths_outside_the_root_or_missing_files_get_the_error_page(self):
        cases = [
            # target, status
            ("/%2e%2e/secret.txt", 403),
            ("/%2E%2E/secret.txt", 403),
            ("/assets/%2E%2E/%2E%2E/secret.txt", 403),
            ("/..%2fsecret.txt", 403),
            ("/..%2Fsecret.txt", 403),
            ("/../secret.txt", 403),
            ("/assets/../../secret.txt", 403),
            ("/%2e%2e", 403),
            ("/%2e%2e/", 403),
            ("/assets/outside.txt", 403),
            ("/parent-folder/secret.txt", 403),
            ("/parent-folder/", 403),
            ("/fehlt.png", 404),
            ("/icons/fehlt.png", 404),
            ("/assets/app-9999.js", 404),
            ("/index.html%00", 404),
            ("/index.html%00.png", 404),
            ("/%00", 404),
            ("/assets/%00/app-1234.js", 404),
        ]
        for target, status in cases:
            with self.subTest(target=target):
                answer = self.get(target)
                self.assert_error_page(answer, status)
                self.assert_server_header_first(answer)
                self.assertNotIn(qp.SECRET_OUTSIDE, answer.body)

    def test_static_files_need_neither_origin_nor_token(self):
        for origin in ("https://evil.example", "null", "http://localhost"):
            with self.subTest(origin=origin):
                answer = self.get("/assets/app-1234.js", [("Origin", origin)])
                self.assertEqual(200, answer.status, answer)
                self.assertEqual(qp.APP_JS, answer.body)
                self.assertIsNone(answer.header("Access-Control-Allow-Origin"))


if __name__ == "__main__":
    unittest.main()
