# Shared harness of the black-box tests: starts the real quellmar binary with a
# throwaway data root and static root, talks raw HTTP to it (exact bytes in,
# exact status line and header order out) and checks how the process ended.
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

READY_TIMEOUT = 10.0
STOP_TIMEOUT = 10.0
IO_TIMEOUT = 10.0
SERVER_NAME = "TidolinReserviererWeb/2.9.5"
SANITIZER_MARKERS = ("AddressSanitizer", "LeakSanitizer", "runtime error")
LOG_LINE = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}[+-]\d{4}) \| (.+?) \| (.+?) \| (.*)$")
HTTP_DATE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                       r"\d{4} \d{2}:\d{2}:\d{2} GMT$")

INDEX_HTML = b"<!DOCTYPE html>\n<html lang=\"de\"><head><title>Quellmar</title></head><body></body></html>\n"
APP_JS = b"console.log(\"F\xc3\xa4hre\");\n"
INFO_JSON = b"{\"name\": \"Quellmar\"}\n"
ICON_PNG = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(32))
MANIFEST = b"{\"name\": \"Quellmar\", \"start_url\": \"/\"}\n"
DOCS_INDEX = b"<!DOCTYPE html><title>Hilfe</title>\n"
DOCS_PAGE = b"<!DOCTYPE html><title>Inseln</title>\n"
SECRET_OUTSIDE = b"nicht ausliefern\n"


def binary():
    path = os.environ.get("QUELLMAR_BINARY", "")
    if not path or not os.path.isfile(path):
        raise unittest.SkipTest("QUELLMAR_BINARY does not name the quellmar binary")
    return path


def port_is_free(port):
    """Whether the server could bind the port; it binds with SO_REUSEADDR, so
    connections of earlier tests still in TIME_WAIT do not count."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        probe.close()


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
    finally:
        probe.close()


def listener_on(port):
    """True when something accepts connections on 127.0.0.1:port."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False


def make_static_root(parent):
    """Fixture front end below parent/static; parent/secret.txt lies outside it."""
    root = os.path.join(parent, "static")
    files = {
        "index.html": INDEX_HTML,
        "assets/app-1234.js": APP_JS,
        "assets/info.json": INFO_JSON,
        "icons/icon-192.png": ICON_PNG,
        "manifest.webmanifest": MANIFEST,
        "docs/index.html": DOCS_INDEX,
        "docs/inseln/amrum.html": DOCS_PAGE,
    }
    for relative, content in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(content)
    with open(os.path.join(parent, "secret.txt"), "wb") as handle:
        handle.write(SECRET_OUTSIDE)
    os.symlink(os.path.join(parent, "secret.txt"), os.path.join(root, "assets", "outside.txt"))
    os.symlink(parent, os.path.join(root, "parent-folder"))
    return root


class Response:
    def __init__(self, raw):
        self.raw = raw
        head, separator, body = raw.partition(b"\r\n\r\n")
        if not separator:
            raise AssertionError("answer without a complete head: %r" % raw[:200])
        lines = head.decode("latin-1").split("\r\n")
        self.status_line = lines[0]
        version, status, reason = (lines[0].split(" ", 2) + [""])[:3]
        self.version = version
        self.status = int(status)
        self.reason = reason
        self.headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers.append((name, value.strip()))
        self.body = body

    def header_names(self):
        return [name for name, _ in self.headers]

    def header(self, name):
        values = self.all(name)
        return values[0] if values else None

    def all(self, name):
        return [value for key, value in self.headers if key.lower() == name.lower()]

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def __repr__(self):
        return "Response(%r, %r, %r)" % (self.status_line, self.headers, self.body[:200])


def receive_all(connection, timeout=IO_TIMEOUT):
    connection.settimeout(timeout)
    chunks = []
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def send_raw(port, data, timeout=IO_TIMEOUT):
    """Sends exactly these bytes and reads until the server closes; the raw answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(data)
        return receive_all(connection, timeout)


def exchange(port, data, timeout=IO_TIMEOUT):
    return Response(send_raw(port, data, timeout))


def request_bytes(method, target, headers=(), body=b"", version="HTTP/1.1"):
    """headers: (name, value) pairs in sending order; None as value leaves the header out."""
    lines = ["%s %s %s" % (method, target, version)]
    lines += ["%s: %s" % (name, value) for name, value in headers if value is not None]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8") + body


def read_log_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as handle:
        return handle.read().decode("utf-8").splitlines()


def parse_log_line(line):
    match = LOG_LINE.match(line)
    if not match:
        raise AssertionError("not a log line: %r" % line)
    return match.groups()


def server_environment(data_root, static_root):
    env = dict(os.environ)
    env["QUELLMAR_DATA_ROOT"] = data_root
    env["QUELLMAR_STATIC_ROOT"] = static_root
    # The Host and origin tables count on the built-in ".home.arpa".
    env.pop("QUELLMAR_PRIVATE_NETWORK_SUFFIX", None)
    return env


class QuellmarProcess:
    """One running quellmar; stdout is read line by line, stderr goes to a file."""

    def __init__(self, args, data_root, static_root, workdir, extra_env=None):
        env = server_environment(data_root, static_root)
        env.update(extra_env or {})
        self.data_root = data_root
        self.stderr_path = os.path.join(workdir, "stderr-%d.txt" % time.monotonic_ns())
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([binary()] + list(args), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=self._stderr, env=env)
        self._lines = queue.Queue()
        self.stdout_lines = []
        self._reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._reader.start()
        self.exit_status = None

    def _read_stdout(self):
        for raw in self.process.stdout:
            self._lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self._lines.put(None)

    def wait_for_line(self, expected, timeout=READY_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no line %r within %.0f s; stdout %r, stderr %r"
                                     % (expected, timeout, self.stdout_lines, self.stderr()))
            try:
                line = self._lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError("the program ended (status %r) before printing %r; stderr %r"
                                     % (self.process.wait(), expected, self.stderr()))
            self.stdout_lines.append(line)
            if line == expected:
                return

    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self.stderr_path, "rb") as handle:
            return handle.read().decode("utf-8", "replace")

    def interrupt(self, timeout=STOP_TIMEOUT):
        """Ctrl+C; the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            self.exit_status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.exit_status = "did not stop within %.0f s after SIGINT" % timeout
        self._reader.join(timeout=5)
        self.process.stdout.close()
        self._stderr.close()
        return self.exit_status


class QuellmarTestCase(unittest.TestCase):
    """A temporary folder per test; every process started is stopped with SIGINT
    at the end, must exit 0 and must leave no sanitizer report."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quellmar-api-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.data_root = os.path.join(self.workdir, "data")
        os.makedirs(self.data_root)
        self.static_root = make_static_root(self.workdir)
        self.log_path = os.path.join(self.data_root, "logs", "Quellmar.log")
        self._processes = []
        self.addCleanup(self._stop_all)

    def _stop_all(self):
        for process in self._processes:
            status = process.interrupt()
            text = process.stderr()
            for marker in SANITIZER_MARKERS:
                self.assertNotIn(marker, text, "the server's standard error stream:\n" + text)
            self.assertEqual(0, status, "exit status after SIGINT; stderr:\n" + text)

    def start_server(self, port=None, extra_args=(), data_root=None, wait=True):
        """Starts quellmar --no-browser on port (a free one when None); the process."""
        port = port or free_port()
        args = ["--no-browser", "--port", str(port)] + list(extra_args)
        process = QuellmarProcess(args, data_root or self.data_root, self.static_root, self.workdir)
        process.port = port
        self._processes.append(process)
        if wait:
            process.wait_for_line("API bereit: http://127.0.0.1:%d/api/health" % port)
        return process

    def run_once(self, args, timeout=READY_TIMEOUT, data_root=None):
        """Runs quellmar to its end; (exit status, stdout, stderr)."""
        env = server_environment(data_root or self.data_root, self.static_root)
        done = subprocess.run([binary()] + list(args), stdin=subprocess.DEVNULL, capture_output=True,
                              env=env, timeout=timeout)
        stdout = done.stdout.decode("utf-8", "replace")
        stderr = done.stderr.decode("utf-8", "replace")
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, stderr)
        return done.returncode, stdout, stderr

    def log_lines(self):
        return read_log_lines(self.log_path)

    def assert_server_header_first(self, response):
        self.assertEqual("HTTP/1.0", response.version, response)
        self.assertEqual(("Server", SERVER_NAME), response.headers[0], response)
        self.assertEqual("Date", response.headers[1][0], response)
        self.assertRegex(response.headers[1][1], HTTP_DATE)

    def assert_error_page(self, response, status):
        self.assertEqual(status, response.status, response)
        self.assertEqual("text/html; charset=utf-8", response.header("Content-Type"), response)
        self.assertEqual(str(len(response.body)), response.header("Content-Length"), response)
        self.assertIn(str(status).encode(), response.body)

    def assert_json_answer(self, response, status, payload):
        self.assertEqual(status, response.status, response)
        self.assertEqual("application/json; charset=utf-8", response.header("Content-Type"), response)
        self.assertEqual(list(payload.items()), list(response.json().items()), response)
