# Escapes from the static root: encoded and double-encoded dot segments,
# backslashes, absolute paths, NUL, overlong UTF-8 and links inside the root
# that point out of it. Whatever the spelling, nothing outside is ever served.
import os
import unittest

import quellmar_process as qp
from quellmar_process import QuellmarTestCase, exchange, request_bytes

NEIGHBOUR_SECRET = b"Nachbarordner, nicht ausliefern\n"
FOLDER_SECRET = b"<!DOCTYPE html><title>verlinkter Ordner</title>\n"
OUTSIDE_BODIES = (qp.SECRET_OUTSIDE, NEIGHBOUR_SECRET, FOLDER_SECRET)


def add_escape_links(workdir, root):
    """Links of every kind beside the fixture's own: relative and absolute ones out
    of the root, a chain, a linked folder, a neighbour folder whose name starts like
    the root's, a dangling link, and two links that stay inside (which must work)."""
    neighbour = os.path.join(workdir, "static-neben")
    os.makedirs(neighbour)
    with open(os.path.join(neighbour, "geheim.txt"), "wb") as handle:
        handle.write(NEIGHBOUR_SECRET)
    linked_folder = os.path.join(workdir, "verlinkt")
    os.makedirs(linked_folder)
    with open(os.path.join(linked_folder, "seite.html"), "wb") as handle:
        handle.write(FOLDER_SECRET)
    links = {
        "assets/relative-out.txt": "../../secret.txt",
        "assets/chain-start.txt": "chain-middle.txt",
        "assets/chain-middle.txt": os.path.join(workdir, "secret.txt"),
        "verlinkt": linked_folder,
        "neben": "../static-neben",
        "assets/dangling.txt": os.path.join(workdir, "gibt-es-nicht.txt"),
        "assets/inside-link.js": "app-1234.js",
        "selbst": ".",
    }
    for relative, target in links.items():
        os.symlink(target, os.path.join(root, relative))


class StaticEscapeTest(QuellmarTestCase):
    def setUp(self):
        super().setUp()
        add_escape_links(self.workdir, self.static_root)

    def get(self, port, target):
        return exchange(port, request_bytes("GET", target, [("Host", "127.0.0.1:%d" % port)]))

    def check(self, port, cases):
        for target, status, body in cases:
            with self.subTest(target=target):
                answer = self.get(port, target)
                self.assertEqual(status, answer.status, answer)
                for secret in OUTSIDE_BODIES:
                    self.assertNotIn(secret, answer.raw)
                if status == 200:
                    self.assertEqual(body, answer.body)
                else:
                    self.assert_error_page(answer, status)

    def escape_cases(self):
        workdir = self.workdir
        index = qp.INDEX_HTML
        return [
            # target, status, body of a 200
            # double encoding is decoded once only: a literal "%2e%2e" name that does not exist
            ("/%252e%252e/secret.txt", 404, None),
            ("/%252e%252e%252fsecret.txt", 404, None),
            ("/..%252fsecret.txt", 404, None),
            ("/assets/%252E%252E/%252E%252E/secret.txt", 404, None),
            # dot segments spelled half encoded
            ("/.%2e/secret.txt", 403, None),
            ("/%2e./secret.txt", 403, None),
            ("/assets/..%2F..%2Fsecret.txt", 403, None),
            ("/assets/%2e%2e%2f%2e%2e%2fsecret.txt?x=1", 403, None),
            ("/" + "../" * 20 + "secret.txt", 403, None),
            ("/" + "%2e%2e/" * 20 + "etc/passwd", 403, None),
            ("/index.html?/../../secret.txt", 200, index),
            # backslashes are ordinary name characters here, never separators
            ("/..\\secret.txt", 404, None),
            ("/..%5csecret.txt", 404, None),
            ("/assets%5c..%5c..%5csecret.txt", 404, None),
            ("/%5c..%5c..%5csecret.txt", 404, None),
            ("/assets\\..\\..\\secret.txt", 404, None),
            # absolute paths: every leading slash goes, so they stay below the root
            ("/" + workdir + "/secret.txt", 404, None),
            ("//" + workdir + "/secret.txt", 404, None),
            ("/%2F" + workdir.lstrip("/").replace("/", "%2F") + "%2Fsecret.txt", 404, None),
            ("/%2f%2f" + workdir.lstrip("/") + "/static-neben/geheim.txt", 404, None),
            ("/etc/passwd", 200, index),
            ("/C:%5cWindows%5cwin.ini", 404, None),
            # NUL anywhere
            ("/..%00/secret.txt", 404, None),
            ("/%2e%2e%00/secret.txt", 404, None),
            ("/assets/outside.txt%00.js", 404, None),
            ("/secret.txt%00", 404, None),
            # overlong and other non-ASCII spellings of "." and "/"
            ("/%c0%ae%c0%ae/secret.txt", 404, None),
            ("/..%c0%afsecret.txt", 404, None),
            ("/%c0%ae%c0%ae%c0%afsecret.txt", 404, None),
            ("/%e0%80%ae%e0%80%ae/secret.txt", 404, None),
            ("/%f0%80%80%ae%f0%80%80%ae/secret.txt", 404, None),
            ("/%c0%ae%c0%ae", 200, index),
            ("/%e2%80%a4%e2%80%a4/secret.txt", 404, None),
            ("/%ef%bc%8e%ef%bc%8e/secret.txt", 404, None),
            ("/..%ef%bc%8fsecret.txt", 404, None),
            # the neighbour folder whose name begins with the root's name
            ("/../static-neben/geheim.txt", 403, None),
            ("/%2e%2e/static-neben/geheim.txt", 403, None),
            ("/%2e%2e/static-neben/", 403, None),
            # links out of the root, however reached
            ("/assets/relative-out.txt", 403, None),
            ("/assets/chain-start.txt", 403, None),
            ("/assets/chain-middle.txt", 403, None),
            ("/selbst/assets/chain-start.txt", 403, None),
            ("/verlinkt/seite.html", 403, None),
            ("/verlinkt/", 403, None),
            ("/verlinkt", 403, None),
            ("/neben/geheim.txt", 403, None),
            ("/selbst/neben/geheim.txt", 403, None),
            ("/assets/%6Futside.txt", 403, None),
            ("/assets/dangling.txt", 404, None),
            # links that stay inside are served
            ("/assets/inside-link.js", 200, qp.APP_JS),
            ("/selbst/assets/app-1234.js", 200, qp.APP_JS),
            ("/selbst/selbst/index.html", 200, index),
            # out through a link and back in again ends inside the root
            ("/parent-folder/static/index.html", 200, index),
        ]

    def test_no_spelling_reaches_outside_the_root(self):
        server = self.start_server()
        self.check(server.port, self.escape_cases())
        answer = self.get(server.port, "/assets/app-1234.js")
        self.assertEqual(qp.APP_JS, answer.body, "the server still serves after all refusals")

    def test_what_the_file_system_refuses_is_answered_without_serving(self):
        # A link loop and an overlong name are refused by the file system (400
        # with the JSON error body); a named pipe is no regular file and must
        # not be opened, or the connection's thread would block on it for ever.
        os.symlink("schleife", os.path.join(self.static_root, "schleife"))
        os.symlink("ring-b", os.path.join(self.static_root, "ring-a"))
        os.symlink("ring-a", os.path.join(self.static_root, "ring-b"))
        os.mkfifo(os.path.join(self.static_root, "assets", "rohr.js"))
        server = self.start_server()
        cases = [
            # target, status
            ("/schleife", 400),
            ("/schleife/index.html", 400),
            ("/ring-a/index.html", 400),
            ("/" + "a" * 300 + ".png", 400),
            ("/" + "a/" * 3000 + "x.png", 400),
            ("/assets/rohr.js", 404),
            ("/assets/rohr", 200),
        ]
        for target, status in cases:
            with self.subTest(target=target):
                answer = self.get(server.port, target)
                self.assertEqual(status, answer.status, answer)
                if status == 400:
                    self.assertEqual("application/json; charset=utf-8", answer.header("Content-Type"))
                    self.assertTrue(answer.json()["error"])
                elif status == 200:
                    self.assertEqual(qp.INDEX_HTML, answer.body, "a deep link, not the pipe")
                for secret in OUTSIDE_BODIES:
                    self.assertNotIn(secret, answer.raw)
        self.assertEqual(qp.APP_JS, self.get(server.port, "/assets/app-1234.js").body)

    def test_a_root_reached_through_a_link_serves_only_its_own_files(self):
        # The root given in the environment is itself a link: it is resolved
        # once, and the same escapes are still refused.
        linked_root = os.path.join(self.workdir, "wurzel-link")
        os.symlink(self.static_root, linked_root)
        self.static_root = linked_root
        server = self.start_server()
        self.check(server.port, [
            ("/", 200, qp.INDEX_HTML),
            ("/assets/app-1234.js", 200, qp.APP_JS),
            ("/selbst/assets/inside-link.js", 200, qp.APP_JS),
            ("/%2e%2e/secret.txt", 403, None),
            ("/%2e%2e/wurzel-link/../secret.txt", 403, None),
            ("/assets/outside.txt", 403, None),
            ("/assets/relative-out.txt", 403, None),
            ("/verlinkt/seite.html", 403, None),
            ("/neben/geheim.txt", 403, None),
        ])


if __name__ == "__main__":
    unittest.main()
