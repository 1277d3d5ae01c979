# The static root of quellmar.exe under Wine: links out of the root (which
# Wine shows Windows as plain files and folders, as a junction would look to
# a name-based check) and backslash spellings, which are separators on
# Windows. Nothing outside the root is ever served. The Linux fixture is
# reused; run by scripts/run-windows-api-smoke.sh.
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_program import WineQuellmar, build_dir, windows_path  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "api"))
import quellmar_process as qp  # noqa: E402
from test_security_static_paths import OUTSIDE_BODIES, add_escape_links  # noqa: E402


class WindowsStaticPathTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build_dir()
        cls.workdir = tempfile.mkdtemp(prefix="quellmar-wine-static-")
        data_root = os.path.join(cls.workdir, "daten")
        os.makedirs(data_root)
        root = qp.make_static_root(cls.workdir)
        add_escape_links(cls.workdir, root)
        try:
            cls.program = WineQuellmar(qp.free_port(), data_root, {"QUELLMAR_STATIC_ROOT": windows_path(root)})
        except BaseException:
            shutil.rmtree(cls.workdir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def test_nothing_outside_the_root_is_served(self):
        cases = [
            # target, status, body of a 200
            ("/index.html", 200, qp.INDEX_HTML),
            ("/assets/inside-link.js", 200, qp.APP_JS),  # a link that stays inside works
            # links out of the root, followed by the system when the file is opened
            ("/assets/outside.txt", 403, None),
            ("/assets/%6Futside.txt", 403, None),
            ("/assets/relative-out.txt", 403, None),
            ("/assets/chain-start.txt", 403, None),
            ("/assets/chain-middle.txt", 403, None),
            ("/verlinkt/seite.html", 403, None),
            ("/neben/geheim.txt", 403, None),
            ("/selbst/neben/geheim.txt", 403, None),
            ("/parent-folder/secret.txt", 403, None),
            # backslashes separate here
            ("/..\\secret.txt", 403, None),
            ("/..%5csecret.txt", 403, None),
            ("/assets%5c..%5c..%5csecret.txt", 403, None),
            ("/%5c..%5c..%5csecret.txt", 403, None),
            ("/assets\\..\\..\\secret.txt", 403, None),
            ("/C:%5cWindows%5cwin.ini", 403, None),
            ("/C:/Windows/win.ini", 403, None),
            ("/assets/..%5cindex.html", 200, qp.INDEX_HTML),  # inside after all
        ]
        for target, status, body in cases:
            with self.subTest(target=target):
                answer = self.program.request("GET", target)
                self.assertEqual(status, answer.status, answer)
                for secret in OUTSIDE_BODIES:
                    self.assertNotIn(secret, answer.raw)
                if status == 200:
                    self.assertEqual(body, answer.body)


if __name__ == "__main__":
    unittest.main()
