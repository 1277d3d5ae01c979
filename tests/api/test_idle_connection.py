# A connection that never completes its request head must not pin a server
# thread for ever: the server closes it unanswered after about 30 seconds.
import socket
import time
import unittest

from quellmar_process import QuellmarTestCase, exchange, receive_all, request_bytes


class IdleConnectionTest(QuellmarTestCase):
    def test_half_a_request_head_is_closed_unanswered_after_30_seconds(self):
        server = self.start_server()
        host = "127.0.0.1:%d" % server.port
        log_before = self.log_lines()
        with socket.create_connection(("127.0.0.1", server.port), timeout=10) as idle:
            idle.sendall(("GET /api/health HTTP/1.1\r\nHost: %s\r\n" % host).encode())
            started = time.monotonic()

            # The server goes on serving others meanwhile.
            answer = exchange(server.port, request_bytes("GET", "/api/health", [("Host", host)]))
            self.assertEqual(200, answer.status, answer)

            self.assertEqual(b"", receive_all(idle, timeout=45))
            waited = time.monotonic() - started
        self.assertGreater(waited, 28)
        self.assertLess(waited, 40)
        self.assertEqual(len(log_before) + 1, len(self.log_lines()), "only the other request is logged")


if __name__ == "__main__":
    unittest.main()
