"""The zun window on Wayland: the real program under Weston's headless compositor, in a private
mount namespace where a temporary file is /etc/hosts, with a temporary home. It opens at its size,
stays up without a warning and ends. Where Weston cannot start, the case fails and says why."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness import namespaces_available
from window_test import BOUND, WINDOW, ZunTestCase, namespaced, stop, wait_for

SOCKET = "zun-e2e-wayland"
# How long the window must stay up.
STAYS_UP = 3
# The client's protocol log: one line per request or event, "[time] object.request(arguments)".
PROTOCOL_LINE = re.compile(r"^\[\s*\d+[.,]\d+\]")
SHM_BUFFER = re.compile(r"wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),")


class Weston:
    """Weston's headless compositor on a socket of its own in `runtime_dir`."""

    def __init__(self, runtime_dir, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        weston = shutil.which("weston")
        if weston is None:
            raise AssertionError("weston is not installed (scripts/install-deps installs it)")
        self.process = subprocess.Popen(
            [weston, "--backend=headless-backend.so", f"--socket={SOCKET}", "--width=1280",
             "--height=1024", "--idle-time=0"],
            env={"XDG_RUNTIME_DIR": runtime_dir, "PATH": os.environ.get("PATH", "/usr/bin:/bin")},
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, start_new_session=True)
        socket = os.path.join(runtime_dir, SOCKET)
        if not wait_for(lambda: self.process.poll() is not None or os.path.exists(socket)) or \
                self.process.poll() is not None:
            self.stop()
            with open(log_path, errors="replace") as f:
                raise AssertionError("weston did not start: " + f.read()[-2000:])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=BOUND)
            except subprocess.TimeoutExpired:
                pass
        stop(self.process)
        self.log.close()


class WaylandTest(ZunTestCase):
    def setUp(self):
        reason = namespaces_available()
        if reason:
            self.fail(f"the Wayland test needs a private mount namespace: {reason}")
        super().setUp()

    def test_the_window_opens_at_its_size_stays_up_and_ends(self):
        weston = Weston(self.runtime_dir, os.path.join(self.scratch, "weston.log"))
        self.addCleanup(weston.stop)
        err_path = os.path.join(self.scratch, "zun.err")
        # WAYLAND_DEBUG logs the client's requests: the window's buffers say its size.
        with open(err_path, "wb") as err:
            zun = subprocess.Popen(
                namespaced(self.hosts, self.variables(QT_QPA_PLATFORM="wayland",
                                                      WAYLAND_DISPLAY=SOCKET,
                                                      WAYLAND_DEBUG="client")),
                stdin=subprocess.DEVNULL, stdout=err, stderr=err, start_new_session=True)
        self.addCleanup(stop, zun)

        def output():
            with open(err_path, errors="replace") as f:
                return f.read()

        def buffers():
            return [(int(w), int(h)) for w, h in SHM_BUFFER.findall(output())]

        def window_shown():
            if zun.poll() is not None:
                self.fail(f"zun ended with status {zun.returncode}: {output()[-3000:]}")
            return WINDOW in buffers()
        self.assertTrue(wait_for(window_shown),
                        f"no {WINDOW[0]}x{WINDOW[1]} buffer; buffers: {buffers()}")
        # It stays up.
        try:
            status = zun.wait(timeout=STAYS_UP)
            self.fail(f"zun ended with status {status}: {output()[-3000:]}")
        except subprocess.TimeoutExpired:
            pass
        # Every buffer the window drew into has its size: it never grew or shrank.
        self.assertEqual(set(buffers()), {WINDOW}, buffers())

        # Ends when asked to, and said nothing but the protocol log.
        os.killpg(zun.pid, signal.SIGTERM)
        try:
            zun.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.fail("zun did not end on SIGTERM")
        said = [line for line in output().splitlines()
                if line.strip() and not PROTOCOL_LINE.match(line)]
        self.assertEqual(said, [], "zun wrote to stderr")
        self.assertEqual(self.hosts_state()[0], self.hosts_before[0])


if __name__ == "__main__":
    unittest.main()
