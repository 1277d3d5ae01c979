# Clients that push too much or send too little: bodies beyond the 1 MiB cap
# are never read past the cap, and connections that send nothing or dribble
# must not keep anybody else from being answered.
import json
import socket
import threading
import unittest

from api_harness import ApiTestCase, log_entries
from quellmar_process import exchange, receive_all, request_bytes, Response

MAX_BODY = 1024 * 1024
ANSWER_TIMEOUT = 20.0
# Other clients must be answered within this while the idle ones hang.
PROMPT = 10.0


def message_body(size, message_char="x"):
    """A JSON object {"message": "xxx…"} of exactly size bytes."""
    frame = '{"message": ""}'
    return ('{"message": "' + message_char * (size - len(frame)) + '"}').encode("ascii")


def chunked(payload, piece=64 * 1024):
    out = []
    for start in range(0, len(payload), piece):
        part = payload[start:start + piece]
        out.append(b"%x\r\n" % len(part) + part + b"\r\n")
    return b"".join(out) + b"0\r\n\r\n"


class BodyLimitTest(ApiTestCase):
    def head(self, length=None, token="own", extra=()):
        headers = [("Host", "127.0.0.1:%d" % self.port), ("Origin", self.origin),
                   ("X-Faehre-Token", self.token() if token == "own" else token),
                   ("Content-Type", "application/json")]
        if length is not None:
            headers.append(("Content-Length", str(length)))
        return request_bytes("POST", "/api/errors/log", headers + list(extra))

    def push(self, head, body):
        """Sends the head, then the body from a second thread, while this one
        reads the answer; the server may stop reading long before the body ends."""
        connection = socket.create_connection(("127.0.0.1", self.port), timeout=ANSWER_TIMEOUT)
        try:
            connection.sendall(head)

            def send_body():
                try:
                    connection.sendall(body)
                except OSError:
                    pass  # the server closed after its answer

            sender = threading.Thread(target=send_body, daemon=True)
            sender.start()
            raw = receive_all(connection, ANSWER_TIMEOUT)
            connection.shutdown(socket.SHUT_RDWR)
            sender.join(ANSWER_TIMEOUT)
            self.assertFalse(sender.is_alive())
        except OSError as error:
            raise AssertionError("no answer: %r" % error)
        finally:
            connection.close()
        return Response(raw)

    def webapp_messages(self):
        return [message for level, component, message in log_entries(self.log_lines())
                if component == "Quellmar-WebApp"]

    def assert_still_serving(self):
        answer = exchange(self.port, request_bytes("GET", "/api/health", [("Host", "127.0.0.1:%d" % self.port)]),
                          PROMPT)
        self.assertEqual(200, answer.status, answer)

    def test_bodies_at_and_beyond_the_cap(self):
        # The part after the cap would make the JSON invalid if it were read.
        beyond_cap = b'{"message": "Kopf"}' + b" " * (MAX_BODY - 19) + b'{"message": "Schwanz"}'
        self.assertEqual(MAX_BODY, beyond_cap.index(b'{"message": "Schwanz"}'))
        cases = [
            # name, declared length (None: header left out), body, status, logged message (None: nothing)
            ("exactly the cap", MAX_BODY, message_body(MAX_BODY), 200, "x" * 4000),
            ("one byte over the cap", MAX_BODY + 1, message_body(MAX_BODY + 1), 400, None),
            ("three MiB", 3 * MAX_BODY, message_body(3 * MAX_BODY), 400, None),
            ("ten GiB declared, 1.5 MiB sent", 10 * 1024 ** 3, message_body(3 * MAX_BODY // 2), 400, None),
            ("the bytes after the cap are never read", len(beyond_cap), beyond_cap, 200, "Kopf"),
        ]
        for name, declared, body, status, logged in cases:
            with self.subTest(name):
                before = len(self.webapp_messages())
                answer = self.push(self.head(declared), body)
                self.assertEqual(status, answer.status, answer)
                if status == 200:
                    self.assertEqual({"logged": True}, answer.json())
                else:
                    self.assert_error(answer, status)
                self.assertEqual([] if logged is None else [logged], self.webapp_messages()[before:])
                self.assert_still_serving()

    def test_a_refused_request_never_reads_its_large_body(self):
        cases = [
            # name, token, status
            ("no token", None, 403),
            ("wrong token", "x" * 43, 403),
        ]
        for name, token, status in cases:
            with self.subTest(name):
                # Only the head is sent: the answer comes without waiting for the body.
                connection = socket.create_connection(("127.0.0.1", self.port), timeout=PROMPT)
                try:
                    connection.sendall(self.head(10 * 1024 ** 3, token=token))
                    answer = Response(receive_all(connection, PROMPT))
                finally:
                    connection.close()
                self.assert_error(answer, status, "Das lokale Sicherheitstoken fehlt oder ist ungültig.")
                self.assert_still_serving()

    def test_a_chunked_body_is_not_read_at_all(self):
        # Without a Content-Length the body counts as empty, however it is framed.
        payload = json.dumps({"message": "Chunk-" + "y" * (2 * MAX_BODY)}).encode("ascii")
        cases = [
            ("small", chunked(b'{"message": "klein"}')),
            ("over the cap", chunked(payload)),
        ]
        for name, body in cases:
            with self.subTest(name):
                before = len(self.webapp_messages())
                answer = self.push(self.head(extra=[("Transfer-Encoding", "chunked")]), body)
                self.assertEqual(200, answer.status, answer)
                self.assertEqual({"logged": True}, answer.json())
                self.assertEqual(["Unbekannter Fehler"], self.webapp_messages()[before:])
                self.assert_still_serving()
        with self.subTest("chunked and a length together"):
            answer = self.push(self.head(5, extra=[("Transfer-Encoding", "chunked")]), chunked(b"{}"))
            self.assertEqual(400, answer.status, answer)
            self.assert_still_serving()


class IdleClientTest(ApiTestCase):
    def test_idle_and_dribbling_clients_do_not_stop_the_others(self):
        host = "127.0.0.1:%d" % self.port
        token = self.token()
        idle = []
        self.addCleanup(lambda: [connection.close() for connection in idle])

        def connect():
            connection = socket.create_connection(("127.0.0.1", self.port), timeout=PROMPT)
            idle.append(connection)
            return connection

        for _ in range(40):
            connect()  # sends nothing at all
        for _ in range(10):
            connect().sendall(("GET /api/health HTTP/1.1\r\nHost: %s\r\n" % host).encode())
        for _ in range(5):
            # A complete head whose promised body never comes.
            connect().sendall(request_bytes("POST", "/api/errors/log", [
                ("Host", host), ("X-Faehre-Token", token), ("Content-Type", "application/json"),
                ("Content-Length", "100")]) + b'{"message": ')
        dribbler = connect()
        stop_dribbling = threading.Event()
        self.addCleanup(stop_dribbling.set)

        def dribble():
            for byte in b"GET /api/health HTTP/1.1\r\nX-Langsam: " + b"a" * 1000:
                if stop_dribbling.wait(0.1):
                    return
                try:
                    dribbler.sendall(bytes([byte]))
                except OSError:
                    return

        threading.Thread(target=dribble, daemon=True).start()

        requests = [
            ("GET", "/api/health", None, 200),
            ("GET", "/api/state", None, 200),
            ("GET", "/assets/app-1234.js", None, 200),
            ("POST", "/api/errors/log", {"message": "trotz wartender Verbindungen"}, 200),
            ("OPTIONS", "/api/errors/log", None, 204),
        ]
        for round_number in range(3):
            for method, path, body, status in requests:
                with self.subTest(round=round_number, method=method, path=path):
                    headers = [("Host", host), ("Origin", self.origin)]
                    payload = b""
                    if body is not None:
                        payload = json.dumps(body).encode("utf-8")
                        headers += [("X-Faehre-Token", token), ("Content-Type", "application/json"),
                                    ("Content-Length", str(len(payload)))]
                    try:
                        answer = exchange(self.port, request_bytes(method, path, headers, payload), PROMPT)
                    except socket.timeout:
                        self.fail("not answered within %.0f s while %d connections wait" % (PROMPT, len(idle)))
                    self.assertEqual(status, answer.status, answer)

        # None of the unfinished requests got an answer (still waiting, or closed
        # unanswered once the head deadline has passed on a slow machine).
        for connection in idle:
            connection.setblocking(False)
            try:
                self.assertEqual(b"", connection.recv(1), "an unfinished request got an answer")
            except (BlockingIOError, ConnectionResetError):
                pass
        # Stopping does not wait for them either.
        self.assertEqual(0, self.server.interrupt(), self.server.stderr())


if __name__ == "__main__":
    unittest.main()
