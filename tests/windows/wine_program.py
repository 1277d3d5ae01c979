# quellmar.exe under Wine, started and stopped from Linux, and the loopback
# requests the Windows tests send it.
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))
from quellmar_process import exchange, request_bytes  # noqa: E402

READY_TIMEOUT = 90.0  # a cold Wine start takes a while
STOP_TIMEOUT = 20.0
REQUEST_TIMEOUT = 90.0  # a gateway request under Wine, with the client's own 30 s limits inside


def build_dir():
    folder = os.environ.get("QUELLMAR_WINDOWS_BUILD_DIR", "")
    if not folder or not os.path.isfile(os.path.join(folder, "quellmar.exe")):
        raise unittest.SkipTest("QUELLMAR_WINDOWS_BUILD_DIR does not hold quellmar.exe")
    return folder


def windows_path(unix_path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


class WineQuellmar:
    """One `executable` (the build's quellmar.exe unless given) on
    `port`; `data_root` becomes QUELLMAR_DATA_ROOT unless None; `env` adds or,
    with None, removes variables. The output goes to a file in `log_dir`
    (the folder above the data root unless given). --no-browser unless `browser`."""

    def __init__(self, port, data_root, env=None, executable=None, log_dir=None, browser=False):
        self.port = port
        self.output = []
        environment = dict(os.environ)
        environment.pop("QUELLMAR_DATA_ROOT", None)
        if data_root is not None:
            environment["QUELLMAR_DATA_ROOT"] = windows_path(data_root)
        environment.pop("QUELLMAR_PRIVATE_NETWORK_SUFFIX", None)
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        executable = executable or os.path.join(build_dir(), "quellmar.exe")
        log_dir = log_dir or os.path.dirname(os.path.abspath(data_root))
        # A file, not a pipe: Wine's helper processes inherit the output and
        # would keep a pipe open long after quellmar.exe ended.
        self._log_path = os.path.join(log_dir, "quellmar-%d.log" % port)
        started = time.monotonic()
        with open(self._log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["wine", executable, "--port", str(port)] + ([] if browser else ["--no-browser"]),
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=environment)
        ready = "API bereit: http://127.0.0.1:%d/api/health" % port
        while time.monotonic() < started + READY_TIMEOUT and self.process.poll() is None:
            if any(line.startswith(ready) for line in self.read_output()):
                self.ready_after = time.monotonic() - started
                return
            time.sleep(0.05)
        self.stop()
        raise AssertionError("quellmar.exe did not get ready (exit status %r): %r" % (self.process.returncode, self.output))

    def read_output(self):
        with open(self._log_path, "rb") as log:
            self.output = log.read().decode("utf-8", "replace").splitlines()
        return self.output

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait(STOP_TIMEOUT)
        self.read_output()

    def own_origin(self):
        return "http://127.0.0.1:%d" % self.port

    def request(self, method, path, body=None, host=None, origin=None, token=None, timeout=REQUEST_TIMEOUT):
        host = "127.0.0.1:%d" % self.port if host is None else host
        headers = [("Host", host), ("Origin", origin)]
        payload = b""
        if method == "POST":
            payload = json.dumps(body or {}).encode("utf-8")
            headers += [("X-Faehre-Token", token), ("Content-Type", "application/json"),
                        ("Content-Length", str(len(payload)))]
        return exchange(self.port, request_bytes(method, path, headers, payload), timeout)

    def token(self):
        state = self.request("GET", "/api/state")
        if state.status != 200:
            raise AssertionError("GET /api/state: %r" % state)
        return state.json()["csrf_token"]

    def post(self, path, body=None):
        """A writing request as the page sends it: own origin and token."""
        return self.request("POST", path, body, origin=self.own_origin(), token=self.token())
