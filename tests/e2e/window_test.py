"""End-to-end tests of the zun window: the real program on a private Xvfb display, inside a private
mount namespace where a temporary file is /etc/hosts, with a temporary home. Never the real ones.
Skipped, with the reason, where that cannot run."""

import ctypes
import ctypes.util
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import Home, HostsFile, namespaces_available

ZUN = os.environ.get("ZUN", "")
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
SCREEN = (1280, 1024)
WINDOW = (800, 600)
# Where the window lands when centred on SCREEN, and how far off it may be.
CENTRED = ((SCREEN[0] - WINDOW[0]) // 2, (SCREEN[1] - WINDOW[1]) // 2)
SLACK = 3
CLOSE_CENTRE = (28, 20)
CLOSE_RED = (0xff, 0x5f, 0x57)
LAYOUT = ["config", "config/config.json", "data", "data/data.json", "log", "log/log.log", "tmp",
          "tmp/hosts_temp", "tmp/psd"]
# The entry dialog's cancel button in a new window, in window pixels.
CANCEL_CENTRE = (534, 354)
# How long anything may take before a wait gives up.
BOUND = 20


def window_prerequisites():
    reason = namespaces_available()
    if reason:
        return reason
    for tool in ("Xvfb", "xdotool", "xprop", "xwininfo"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if ctypes.util.find_library("X11") is None:
        return "libX11 is missing"
    return None


NO_NAMESPACE = namespaces_available()
NO_WINDOW = window_prerequisites()


def wait_for(condition, seconds=BOUND, step=0.05):
    """Polls `condition` until it returns something true or `seconds` pass; returns its last
    value either way."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def layout_of(home):
    return sorted(os.path.relpath(os.path.join(d, n), home.data_dir)
                  for d, dirs, files in os.walk(home.data_dir) for n in dirs + files)


def without_backups(home):
    return [path for path in layout_of(home) if path.split("/")[0] != "backup"]


def stop(process):
    """Ends a process started in its own session, with everything it started, and reaps it."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=BOUND)
    except subprocess.TimeoutExpired:
        pass


class Xvfb:
    """A private X server on a display number it picks itself."""

    def __init__(self, log_path):
        self.log = open(log_path, "wb")
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log,
                stderr=self.log, start_new_session=True)
        finally:
            os.close(write_end)
        try:
            # Xvfb writes the number once it accepts connections, then keeps its end open.
            number = b""
            deadline = time.monotonic() + BOUND
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    break
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            with open(log_path, errors="replace") as f:
                raise AssertionError("Xvfb did not start: " + f.read())
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=BOUND)
            except subprocess.TimeoutExpired:
                pass
        stop(self.process)
        self.log.close()


class PixelReader:
    """Reads pixels of a window straight from the X server through libX11."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                    ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                    ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                    ("blue_mask", ctypes.c_ulong)]

    ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(self.XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.POINTER(self.XImage), ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(self.XImage)]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        x11.XSetErrorHandler.argtypes = [self.ERROR_HANDLER]
        # The default handler ends the whole process on an X error, e.g. reading an unmapped
        # window; a failed read must only come back empty.
        self.handler = self.ERROR_HANDLER(lambda display, event: 0)
        x11.XSetErrorHandler(self.handler)
        self.x11 = x11
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise AssertionError(f"cannot open the display {display} to read pixels")

    def pixels(self, window, points):
        """The (r, g, b) of each point, in window coordinates, or None when the read failed."""
        width = max(x for x, _ in points) + 1
        height = max(y for _, y in points) + 1
        image = self.x11.XGetImage(self.connection, window, 0, 0, width, height,
                                   ctypes.c_ulong(-1).value, 2)  # AllPlanes, ZPixmap
        if not image:
            return None
        try:
            masks = (image.contents.red_mask, image.contents.green_mask,
                     image.contents.blue_mask)
            return [tuple(self.channel(self.x11.XGetPixel(image, x, y), mask) for mask in masks)
                    for x, y in points]
        finally:
            self.x11.XDestroyImage(image)

    @staticmethod
    def channel(pixel, mask):
        if not mask:
            return 0
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        return ((pixel & mask) >> shift) * 255 // top

    def close(self):
        self.x11.XCloseDisplay(self.connection)


def namespaced(hosts, variables):
    """The command line that runs ZUN with exactly `variables` in a private mount namespace where
    `hosts` is /etc/hosts. If the bind mount fails, nothing runs and the status is 97."""
    return (["unshare", "-m", "--", "sh", "-c",
             'mount --bind "$1" /etc/hosts || exit 97; shift; exec "$@"', "sh", hosts.path,
             "env", "-i"] + [f"{k}={v}" for k, v in variables.items()] + [ZUN])


class ZunTestCase(unittest.TestCase):
    HOSTS_TEXT = "# stand-in for the window tests\n127.0.0.1 localhost\n127.0.1.1 zun-e2e-host\n"

    def setUp(self):
        if not ZUN or not os.access(ZUN, os.X_OK):
            self.fail("set ZUN to the built zun")
        self.scratch = tempfile.mkdtemp(prefix="zun-e2e-window-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.runtime_dir = os.path.join(self.scratch, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.home = Home()
        self.addCleanup(self.home.remove)
        self.hosts = HostsFile(self.HOSTS_TEXT)
        self.addCleanup(self.hosts.remove)
        self.hosts_before = self.hosts_state()

    def hosts_state(self):
        info = os.stat(self.hosts.path)
        with open(self.hosts.path, "rb") as f:
            return f.read(), info.st_ino, info.st_mtime_ns, info.st_size

    def variables(self, **extra):
        variables = {"HOME": self.home.path, "PATH": PATH, "LANG": "C.UTF-8",
                     "USER": "root", "XDG_RUNTIME_DIR": self.runtime_dir}
        variables.update(extra)
        return variables

    def start_window(self):
        """Starts zun on a virtual X server of its own; its output goes to self.stderr_path."""
        self.xvfb = Xvfb(os.path.join(self.scratch, "xvfb.log"))
        self.addCleanup(self.xvfb.stop)
        self.stderr_path = os.path.join(self.scratch, "zun.err")
        with open(self.stderr_path, "wb") as err:
            self.zun = subprocess.Popen(
                namespaced(self.hosts, self.variables(DISPLAY=self.xvfb.display,
                                                      QT_QPA_PLATFORM="xcb")),
                stdin=subprocess.DEVNULL, stdout=err, stderr=err, start_new_session=True)
        # Runs before the server stops: cleanups go last in, first out.
        self.addCleanup(stop, self.zun)

    def assert_hosts_untouched(self):
        self.assertEqual(self.hosts_state(), self.hosts_before,
                         "the stand-in hosts file was changed")


@unittest.skipIf(NO_WINDOW, f"window tests skipped: {NO_WINDOW}")
class WindowTest(ZunTestCase):
    def setUp(self):
        super().setUp()
        self.start_window()

    def zun_output(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def x(self, *args):
        """Runs an X client on the private display."""
        return subprocess.run(list(args), env={"DISPLAY": self.xvfb.display, "PATH": PATH},
                              capture_output=True, text=True, timeout=BOUND)

    def check_alive(self):
        if self.zun.poll() is not None:
            self.fail(f"zun ended with status {self.zun.returncode}: {self.zun_output()}")

    def visible_windows(self, *criteria):
        found = self.x("xdotool", "search", "--onlyvisible", *criteria, "--name", "^ZUN$")
        return [int(line) for line in found.stdout.split()]

    def find_window(self):
        def found():
            self.check_alive()
            return self.visible_windows("--pid", str(self.zun.pid))
        windows = wait_for(found)
        if not windows:
            self.fail(f"no visible window named ZUN appeared; zun said: {self.zun_output()}")
        return windows

    def geometry(self, window):
        info = self.x("xwininfo", "-id", str(window)).stdout
        def field(name):
            return int(re.search(rf"^\s*{name}:\s*(-?\d+)", info, re.M).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def motif_hints(self, window):
        shown = self.x("xprop", "-id", str(window), "_MOTIF_WM_HINTS").stdout.strip()
        match = re.fullmatch(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)", shown)
        self.assertIsNotNone(match, f"no _MOTIF_WM_HINTS on the window: {shown!r}")
        return shown, [int(v, 16) for v in match.group(1).split(", ")]

    def test_window_opens_centred_without_decorations_and_closes_from_the_header(self):
        windows = self.find_window()
        # This display is private, so every window called ZUN is this process's.
        self.assertEqual(windows, self.visible_windows())
        self.assertEqual(len(windows), 1, f"visible windows named ZUN: {windows}")
        window = windows[0]

        screen = self.x("xdotool", "getdisplaygeometry").stdout.split()
        self.assertEqual([int(v) for v in screen], list(SCREEN))
        x, y, width, height = self.geometry(window)
        self.assertEqual((width, height), WINDOW)
        self.assertLessEqual(abs(x - CENTRED[0]), SLACK, f"window at ({x}, {y})")
        self.assertLessEqual(abs(y - CENTRED[1]), SLACK, f"window at ({x}, {y})")

        # Fields: flags, functions, decorations, input mode, status; flag 2 means the
        # decorations field counts.
        shown, hints = self.motif_hints(window)
        self.assertGreaterEqual(len(hints), 3, shown)
        self.assertTrue(hints[0] & 2, f"decorations are not set: {shown}")
        self.assertEqual(hints[2], 0, f"the window asks for decorations: {shown}")

        # The window's first loads lay out the data directory (and the first start's write of the
        # hosts file keeps its versions in backup/).
        laid_out = wait_for(lambda: self.check_alive() or without_backups(self.home) == LAYOUT)
        self.assertTrue(laid_out, f"data directory holds {layout_of(self.home)}")

        # The close button is a red disc about CLOSE_CENTRE with a grey cross in its middle; it
        # shows once the loading screen is gone, and only then does it take clicks. Read the ring
        # around the cross before the pointer hovers it.
        cx, cy = CLOSE_CENTRE
        inside = [(cx - 5, cy), (cx + 5, cy), (cx, cy - 5), (cx, cy + 5)]
        outside = [(cx - 11, cy), (cx + 11, cy), (cx, cy - 11), (cx, cy + 11)]
        reader = PixelReader(self.xvfb.display)
        self.addCleanup(reader.close)

        def red(colour):
            return colour is not None and all(abs(a - b) <= 8 for a, b in zip(colour, CLOSE_RED))

        def disc_shown():
            self.check_alive()
            colours = reader.pixels(window, inside)
            return colours is not None and all(red(c) for c in colours)
        if not wait_for(disc_shown):
            self.fail(f"no red disc at {CLOSE_CENTRE}: {reader.pixels(window, inside)}")
        colours = reader.pixels(window, outside)
        self.assertFalse(any(red(c) for c in colours),
                         f"red 11 px from the disc's centre: {list(zip(outside, colours))}")

        clicked = self.x("xdotool", "mousemove", "--window", str(window), str(cx), str(cy),
                         "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)
        try:
            status = self.zun.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.fail("zun still runs after its close button was clicked")
        self.assertEqual(status, 0, self.zun_output())

        self.assertEqual(without_backups(self.home), LAYOUT)
        config = json.loads(self.home.read("config/config.json"))
        self.assertEqual(config["advanced"]["dataPath"], self.home.data_dir)
        # The first start keeps the file's text as an entry, switched on, and writes it back
        # unchanged.
        self.assertEqual(self.hosts_state()[0], self.hosts_before[0])

    def tap(self, window, point):
        clicked = self.x("xdotool", "mousemove", "--window", str(window), str(point[0]),
                         str(point[1]), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)

    def keys(self, *names):
        for name in names:
            pressed = self.x("xdotool", "key", "--delay", "30", name)
            self.assertEqual(pressed.returncode, 0, pressed.stderr)

    def test_the_keyboard_alone(self):
        window = self.find_window()[0]
        entries = wait_for(lambda: self.check_alive() or self.stored_entries())
        self.assertTrue(wait_for(lambda: self.check_alive() or self.hosts_writes() == 1),
                        "the first entry was not written to the hosts file")
        reader = PixelReader(self.xvfb.display)
        self.addCleanup(reader.close)
        cx, cy = CLOSE_CENTRE

        def interactive():
            self.check_alive()
            colours = reader.pixels(window, [(cx - 5, cy)])
            return colours is not None and near(colours[0], CLOSE_RED)
        self.assertTrue(wait_for(interactive), "the loading screen never went")
        dimmed = (100, 450)

        def dialog_open():
            colours = reader.pixels(window, [dimmed])
            return colours is not None and max(colours[0]) < 200
        focused = self.x("xdotool", "windowfocus", "--sync", str(window))
        self.assertEqual(focused.returncode, 0, focused.stderr)
        stored = self.stored_entries()
        hosts = self.hosts_state()

        # The entry dialog keeps the keys: Shift+Tab twice and typing reach no entry behind it,
        # and Escape leaves it open with nothing changed.
        self.keys("ctrl+n")
        self.assertTrue(wait_for(dialog_open), "Ctrl+N opened no dialog")
        self.keys("shift+Tab", "shift+Tab")
        typed = self.x("xdotool", "type", "--delay", "30", "abc")
        self.assertEqual(typed.returncode, 0, typed.stderr)
        self.keys("Escape")
        self.assertTrue(wait_for(lambda: self.check_alive() or dialog_open(), seconds=1))
        self.assertTrue(dialog_open(), "Escape closed the entry dialog")
        self.assertEqual(self.stored_entries(), stored)
        self.assertEqual(self.hosts_state(), hosts)
        # Its cancel button, left of the (disabled) confirm button at the foot of the card.
        self.tap(window, CANCEL_CENTRE)
        self.assertTrue(wait_for(lambda: self.check_alive() or not dialog_open()),
                        "the entry dialog did not close from its cancel button")
        self.assertEqual(self.stored_entries(), stored)
        self.assertEqual(self.hosts_state(), hosts)

        # Ctrl+Tab leaves the editor: twice round to the entry list, where Space switches the
        # selected entry off (in the editor it would have typed a blank into the entry).
        self.tap(window, (120, ROW_TOP + ROW_HEIGHT + ROW_HEIGHT // 2))
        self.tap(window, EDITOR_SPOT)
        self.keys("ctrl+Tab", "ctrl+Tab", "space")
        switched = wait_for(lambda: self.check_alive() or (
            (self.stored_entries() or [{}])[0].get("status") == "off" and self.hosts_writes() == 2))
        self.assertTrue(switched, f"Space did not switch the entry off: {self.stored_entries()}")
        self.assertEqual(self.stored_entries()[0]["content"], entries[0]["content"])
        self.assertNotIn("zun-e2e-host", self.hosts_state()[0].decode())

        # Delete asks, and Enter confirms.
        self.keys("Delete")
        self.assertTrue(wait_for(dialog_open), "Delete opened no confirmation")
        self.keys("Return")
        self.assertTrue(wait_for(lambda: self.check_alive() or self.stored_entries() == []),
                        f"Enter did not delete the entry: {self.stored_entries()}")
        self.assertTrue(wait_for(lambda: not dialog_open()), "the confirmation stayed open")
        self.check_alive()

    def stored_entries(self):
        try:
            return json.loads(self.home.read("data/data.json"))
        except (OSError, ValueError):
            return None

    def hosts_writes(self):
        try:
            return self.home.read("log/log.log").count("] 系统hosts文件写入成功\n")
        except OSError:
            return 0

    def test_first_start_keeps_the_machines_own_lines_in_the_hosts_file(self):
        window = self.find_window()[0]
        # Before anything else is saved, the hosts file's text becomes the first entry, switched
        # on, and is written back as it was. The C locale is not Chinese: the first start is in
        # English, and so is the entry's name.
        entries = wait_for(lambda: self.check_alive() or self.stored_entries())
        self.assertEqual([(e["name"], e["content"], e["status"]) for e in entries or []],
                         [("Original hosts", self.HOSTS_TEXT, "on")])
        self.assertTrue(wait_for(lambda: self.check_alive() or self.hosts_writes() == 1),
                        "the first entry was not written to the hosts file")
        self.assertEqual(self.hosts_state()[0], self.HOSTS_TEXT.encode())

        # Add an entry through the dialog: its name field takes the keys, Return saves.
        reader = PixelReader(self.xvfb.display)
        self.addCleanup(reader.close)
        cx, cy = CLOSE_CENTRE
        inside = [(cx - 5, cy), (cx + 5, cy), (cx, cy - 5), (cx, cy + 5)]

        def interactive():
            self.check_alive()
            colours = reader.pixels(window, inside)
            return colours is not None and all(
                all(abs(a - b) <= 8 for a, b in zip(c, CLOSE_RED)) for c in colours)
        self.assertTrue(wait_for(interactive), "the loading screen never went")
        # From the right: the outline, the header's margin, a gap, the settings icon, a gap, half
        # the add icon; both icons are 20 px square in the 40 px header.
        add = (WINDOW[0] - 1 - 20 - 12 - 20 - 12 - 10, 1 + 20)
        # The open dialog dims the window behind it, the light entry list included.
        dimmed = (100, 450)

        def dialog_open():
            colours = reader.pixels(window, [dimmed])
            return colours is not None and max(colours[0]) < 200

        def click_add():
            clicked = self.x("xdotool", "mousemove", "--window", str(window), str(add[0]),
                             str(add[1]), "click", "1")
            self.assertEqual(clicked.returncode, 0, clicked.stderr)
            return wait_for(dialog_open, seconds=2)
        self.assertFalse(dialog_open(), f"dimmed before any click: {reader.pixels(window, [dimmed])}")
        self.assertTrue(wait_for(click_add), "the entry dialog never opened")
        for keys in (["windowfocus", "--sync", str(window), "type", "--delay", "20", "dev"],
                     ["key", "Return"]):
            typed = self.x("xdotool", *keys)
            self.assertEqual(typed.returncode, 0, typed.stderr)
        added = wait_for(lambda: self.check_alive() or (
            len(self.stored_entries() or []) == 2 and self.hosts_writes() == 2))
        self.assertTrue(added, f"no entry was added: {self.stored_entries()}")
        self.assertEqual([e["name"] for e in self.stored_entries()], ["Original hosts", "dev"])
        hosts = self.hosts_state()[0].decode()
        self.assertIn("127.0.0.1 localhost\n", hosts)
        self.assertIn("127.0.1.1 zun-e2e-host\n", hosts)


def near(colour, expected, slack=8):
    return colour is not None and all(abs(a - b) <= slack for a, b in zip(colour, expected))


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


# Where things are in the 800 x 600 window: the panel's 1 px outline, the 40 px header, the 240 px
# entry list of 56 px rows (the system hosts row first), a 40 x 20 switch 20 px from a row's end.
ROW_TOP = 41
ROW_HEIGHT = 56
SWITCH_LEFT = 180
SWITCH_SIZE = (40, 20)
# Where the knob sits when the switch is off, and when it is on.
KNOB_OFF = 10
KNOB_ON = 30
ICON_BOX = (21, 16)  # left edge and size of a row's glyph
SETTINGS_ICON = (747, 11, 20)  # left, top and size of the header's settings glyph
EDITOR_SPOT = (780, 300)  # right of any text in the editor
ACCENT = hex_colour("#667eea")
WHITE = (0xff, 0xff, 0xff)
LOOKS = {
    "light": {"editor": hex_colour("#ffffff"), "border": hex_colour("#dcdfe6"),
              "text": hex_colour("#303133"), "background": hex_colour("#ffffff")},
    "dark": {"editor": hex_colour("#1e1e1e"), "border": hex_colour("#4c4d4f"),
             "text": hex_colour("#e5eaf3"), "background": hex_colour("#141414")},
}
SHORT = {"id": "4b7c0e1a-7777-4a1a-9b9b-000000000001", "name": "short",
         "content": "10.1.1.1 short.test", "status": "off"}
# Older, imported or hand-edited stores hold names far longer than the entry dialog allows.
LONG = {"id": "4b7c0e1a-7777-4a1a-9b9b-000000000002", "name": "n" * 150,
        "content": "10.1.1.2 long.test", "status": "off"}


@unittest.skipIf(NO_WINDOW, f"window tests skipped: {NO_WINDOW}")
class RunningWindowTest(ZunTestCase):
    """The running window in light and dark mode, read from the screen: the editor's theme, an
    entry's switch after a click, and the size of the window with a long name selected."""

    def start(self, mode):
        os.makedirs(self.home.file("config"))
        os.makedirs(self.home.file("data"))
        config = {"theme": {"language": "en-US", "theme": mode, "themeColor": "#667eea"},
                  "advanced": {"removeDuplicates": False, "hostPath": "/etc/hosts",
                               "dataPath": self.home.data_dir, "exportType": "default"}}
        self.home.write("config/config.json", json.dumps(config))
        self.home.write("data/data.json", json.dumps([SHORT, LONG]))
        self.start_window()
        self.reader = PixelReader(self.xvfb.display)
        self.addCleanup(self.reader.close)

    # The window helpers of WindowTest, which starts its zun before the test can lay out a home.
    zun_output = WindowTest.zun_output
    x = WindowTest.x
    check_alive = WindowTest.check_alive
    visible_windows = WindowTest.visible_windows
    find_window = WindowTest.find_window
    geometry = WindowTest.geometry

    def pixel(self, window, point):
        self.check_alive()
        colours = self.reader.pixels(window, [point])
        return colours[0] if colours else None

    def switch_point(self, row, knob):
        return (SWITCH_LEFT + knob, ROW_TOP + row * ROW_HEIGHT + ROW_HEIGHT // 2)

    def switch_look(self, window, row):
        return [self.pixel(window, self.switch_point(row, k)) for k in (KNOB_OFF, KNOB_ON)]

    def stored_status(self, entry):
        try:
            stored = json.loads(self.home.read("data/data.json"))
        except (OSError, ValueError):
            return None
        return next((e.get("status") for e in stored if e.get("id") == entry["id"]), None)

    def click(self, window, point):
        clicked = self.x("xdotool", "mousemove", "--window", str(window), str(point[0]),
                         str(point[1]), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)

    def check_mode(self, mode):
        look = LOOKS[mode]
        self.start(mode)
        window = self.find_window()[0]

        # The editor wears its own theme of the mode the settings name, once the loading screen
        # has gone; the entry list the palette's background.
        editor = wait_for(lambda: near(self.pixel(window, EDITOR_SPOT), look["editor"]))
        self.assertTrue(editor, f"{mode} editor at {EDITOR_SPOT}: "
                                f"{self.pixel(window, EDITOR_SPOT)}, expected {look['editor']}")
        self.assertTrue(near(self.pixel(window, (120, 500)), look["background"]),
                        self.pixel(window, (120, 500)))

        # The first entry is off: knob on the left, track in the border colour. A click turns it
        # on at once: the track in the accent colour, the knob on the right.
        row = 1
        off = wait_for(lambda: (lambda seen: near(seen[0], WHITE) and near(seen[1], look["border"]))(
            self.switch_look(window, row)))
        self.assertTrue(off, f"switch before the click: {self.switch_look(window, row)}")
        self.click(window, self.switch_point(row, SWITCH_SIZE[0] // 2))
        shown_on = wait_for(lambda: (lambda seen: near(seen[0], ACCENT) and near(seen[1], WHITE))(
            self.switch_look(window, row)))
        self.assertTrue(shown_on, f"switch after the click: {self.switch_look(window, row)}")
        self.assertTrue(wait_for(lambda: self.stored_status(SHORT) == "on"),
                        f"data.json holds {self.stored_status(SHORT)!r} for the entry")
        seen = self.switch_look(window, row)
        self.assertTrue(near(seen[0], ACCENT) and near(seen[1], WHITE), f"switch later: {seen}")

        # Selecting the entry with the long name highlights its glyph in the accent colour; the
        # window keeps its size and the header its tools.
        row = 2
        icon = [(ICON_BOX[0] + dx, ROW_TOP + row * ROW_HEIGHT + (ROW_HEIGHT - ICON_BOX[1]) // 2 + dy)
                for dx in range(ICON_BOX[1]) for dy in range(ICON_BOX[1])]
        self.click(window, (120, ROW_TOP + row * ROW_HEIGHT + ROW_HEIGHT // 2))

        def highlighted():
            colours = self.reader.pixels(window, icon) or []
            return any(near(c, ACCENT, 24) for c in colours)
        self.assertTrue(wait_for(highlighted), "the long-named entry was not selected")
        self.assertEqual(self.geometry(window)[2:], WINDOW)
        left, top, size = SETTINGS_ICON
        gear = [(left + dx, top + dy) for dx in range(size) for dy in range(size)]
        colours = self.reader.pixels(window, gear) or []
        self.assertTrue(any(near(c, look["text"], 40) for c in colours),
                        f"no settings glyph at {SETTINGS_ICON}")
        self.assertEqual(self.geometry(window)[2:], WINDOW)

    def test_light_mode(self):
        self.check_mode("light")

    def test_dark_mode(self):
        self.check_mode("dark")


@unittest.skipIf(NO_NAMESPACE, f"window tests skipped: {NO_NAMESPACE}")
class NoDisplayTest(ZunTestCase):
    def run_zun(self, **extra):
        try:
            completed = subprocess.run(namespaced(self.hosts, self.variables(**extra)),
                                       stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                       timeout=60, start_new_session=True)
        except subprocess.TimeoutExpired:
            self.fail("zun without a display did not end")
        self.assertNotEqual(completed.returncode, 97, "could not bind-mount the stand-in hosts")
        return completed

    def check_refusal(self, completed):
        self.assertNotEqual(completed.returncode, 0, completed)
        lines = completed.stderr.splitlines()
        self.assertEqual(len(lines), 1, f"stderr: {completed.stderr!r}")
        self.assertTrue(lines[0].startswith("zun: "), lines[0])
        self.assertIn("display", lines[0].lower())
        self.assertTrue(completed.stderr.endswith("\n"), repr(completed.stderr))
        self.assertEqual(os.listdir(self.home.path), [], "zun left something in the home")
        self.assert_hosts_untouched()

    def test_without_any_display(self):
        # `env -i` leaves DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset.
        self.check_refusal(self.run_zun())

    def test_with_a_display_nobody_serves(self):
        self.assertFalse(os.path.exists("/tmp/.X11-unix/X99999"))
        self.check_refusal(self.run_zun(DISPLAY=":99999"))


# The header's free area between the tag and the tools; the theme field and "Save" in the drawer.
HEADER_FREE = (600, 20)
THEME_FIELD = (600, 199)
DRAWER_SAVE = (745, 564)
# Twelve characters: more than the entry dialog lets anyone type.
TWELVE = {"id": "4b7c0e1a-7777-4a1a-9b9b-000000000003", "name": "office-hosts",
          "content": "10.1.1.3 office.test", "status": "off"}


@unittest.skipIf(NO_WINDOW, f"window tests skipped: {NO_WINDOW}")
class EditingWindowTest(ZunTestCase):
    """Editing as users do it, with the real keyboard and pointer: undo in steps, a long name
    through the entry dialog, the header's double click, the wheel over the settings."""

    zun_output = WindowTest.zun_output
    x = WindowTest.x
    check_alive = WindowTest.check_alive
    visible_windows = WindowTest.visible_windows
    find_window = WindowTest.find_window
    geometry = WindowTest.geometry
    pixel = RunningWindowTest.pixel
    click = RunningWindowTest.click

    def setUp(self):
        super().setUp()
        os.makedirs(self.home.file("config"))
        os.makedirs(self.home.file("data"))
        config = {"theme": {"language": "en-US", "theme": "light", "themeColor": "#667eea"},
                  "advanced": {"removeDuplicates": False, "hostPath": "/etc/hosts",
                               "dataPath": self.home.data_dir, "exportType": "default"}}
        self.home.write("config/config.json", json.dumps(config))
        self.home.write("data/data.json", json.dumps([SHORT, LONG, TWELVE]))
        self.start_window()
        self.reader = PixelReader(self.xvfb.display)
        self.addCleanup(self.reader.close)
        self.window = self.find_window()[0]
        look = LOOKS["light"]
        self.assertTrue(wait_for(lambda: near(self.pixel(self.window, EDITOR_SPOT), look["editor"])),
                        "the loading screen never went")

    def keys(self, *args):
        done = self.x("xdotool", *args)
        self.assertEqual(done.returncode, 0, done.stderr)

    def stored(self, entry, member):
        try:
            stored = json.loads(self.home.read("data/data.json"))
        except (OSError, ValueError):
            return None
        return next((e.get(member) for e in stored if e.get("id") == entry["id"]), None)

    def select_row(self, row):
        self.click(self.window, (120, ROW_TOP + row * ROW_HEIGHT + ROW_HEIGHT // 2))

    def dimmed(self):
        colour = self.pixel(self.window, (100, 450))
        return colour is not None and max(colour) < 200

    def test_undo_takes_back_one_step_at_a_time(self):
        self.select_row(1)
        self.assertTrue(wait_for(lambda: self.stored(SHORT, "content") == SHORT["content"]))
        self.click(self.window, EDITOR_SPOT)
        self.keys("windowfocus", "--sync", str(self.window), "key", "ctrl+End")
        # Two lines, each ended by its new line, then a third after a caret move away and back.
        for keys in (["key", "Return"], ["type", "--delay", "20", "1.1.1.1 one"], ["key", "Return"],
                     ["type", "--delay", "20", "2.2.2.2 two"], ["key", "Left", "Right"],
                     ["type", "--delay", "20", " three"]):
            self.keys(*keys)
        typed = SHORT["content"] + "\n1.1.1.1 one\n2.2.2.2 two three"
        self.assertTrue(wait_for(lambda: self.stored(SHORT, "content") == typed),
                        f"data.json holds {self.stored(SHORT, 'content')!r}")
        steps = [SHORT["content"] + "\n1.1.1.1 one\n2.2.2.2 two",
                 SHORT["content"] + "\n1.1.1.1 one\n",
                 SHORT["content"] + "\n",
                 SHORT["content"]]
        for step in steps:
            self.keys("key", "ctrl+z")
            self.assertTrue(wait_for(lambda: self.stored(SHORT, "content") == step),
                            f"after Ctrl+Z data.json holds {self.stored(SHORT, 'content')!r}, "
                            f"expected {step!r}")
        # One more takes nothing of the text as loaded: what is typed next joins it.
        self.keys("key", "ctrl+z")
        self.keys("type", "x")
        self.assertTrue(wait_for(lambda: self.stored(SHORT, "content") == SHORT["content"] + "x"),
                        f"data.json holds {self.stored(SHORT, 'content')!r}")

    def test_a_long_name_survives_the_entry_dialog(self):
        self.select_row(3)
        before = os.stat(self.home.file("data/data.json")).st_mtime_ns
        # Enter on the selected row opens its dialog; Enter in the dialog saves it as shown.
        self.keys("windowfocus", "--sync", str(self.window), "key", "Return")
        self.assertTrue(wait_for(self.dimmed), "the entry dialog never opened")
        self.keys("type", "--delay", "20", "zz")
        self.keys("key", "Return")
        self.assertTrue(wait_for(lambda: not self.dimmed()), "the entry dialog stayed open")
        self.assertTrue(wait_for(
            lambda: os.stat(self.home.file("data/data.json")).st_mtime_ns != before),
            "saving the dialog wrote nothing")
        self.assertEqual(self.stored(TWELVE, "name"), TWELVE["name"])
        self.assertEqual(self.stored(LONG, "name"), LONG["name"])

    def test_a_double_click_on_the_header_toggles_maximised(self):
        x, y, width, height = self.geometry(self.window)
        self.assertEqual((width, height), WINDOW)
        self.keys("mousemove", "--window", str(self.window), str(HEADER_FREE[0]),
                  str(HEADER_FREE[1]), "click", "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: tuple(self.geometry(self.window)[2:]) == SCREEN),
                        f"not maximised: {self.geometry(self.window)}")
        self.keys("mousemove", "--window", str(self.window), str(HEADER_FREE[0]),
                  str(HEADER_FREE[1]), "click", "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: tuple(self.geometry(self.window)) == (x, y) + WINDOW),
                        f"not back: {self.geometry(self.window)}")

    def test_the_wheel_over_a_drop_down_in_the_settings_changes_nothing(self):
        left, top, size = SETTINGS_ICON
        self.click(self.window, (left + size // 2, top + size // 2))
        self.assertTrue(wait_for(self.dimmed), "the settings drawer never opened")
        before = self.home.read("config/config.json")
        # The theme field is "light", the first of its list: turning down would pick "dark".
        self.keys("mousemove", "--window", str(self.window), str(THEME_FIELD[0]),
                  str(THEME_FIELD[1]), "click", "--repeat", "3", "--delay", "40", "5")
        self.click(self.window, DRAWER_SAVE)
        self.assertTrue(wait_for(lambda: not self.dimmed()), "the drawer stayed open")
        # The editor stays light, and the stored theme with it.
        self.assertTrue(near(self.pixel(self.window, EDITOR_SPOT), LOOKS["light"]["editor"]),
                        self.pixel(self.window, EDITOR_SPOT))
        self.assertEqual(json.loads(self.home.read("config/config.json"))["theme"]["theme"],
                         json.loads(before)["theme"]["theme"])


if __name__ == "__main__":
    unittest.main()


@unittest.skipIf(NO_NAMESPACE, f"window tests skipped: {NO_NAMESPACE}")
class SingleWindowTest(ZunTestCase):
    """One window per user: a second start hands over to the running one and ends."""

    def start(self):
        process = subprocess.Popen(
            namespaced(self.hosts, self.variables(QT_QPA_PLATFORM="offscreen")),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            start_new_session=True)
        self.addCleanup(stop, process)
        return process

    def socket(self):
        return os.path.join(self.runtime_dir, "zun.socket")

    def wait_listening(self, process):
        def listening():
            if process.poll() is not None:
                self.fail(f"zun ended with status {process.returncode}: "
                          f"{process.stderr.read().decode(errors='replace')}")
            return os.path.exists(self.socket())
        self.assertTrue(wait_for(listening), "the first zun never listened")

    def test_a_second_start_ends_and_leaves_one_process(self):
        first = self.start()
        self.wait_listening(first)
        second = self.start()
        try:
            status = second.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.fail("the second zun kept running")
        self.assertEqual(status, 0, second.stderr.read().decode(errors="replace"))
        self.assertIsNone(first.poll(), "the first zun ended too")

    def test_a_killed_instance_does_not_block_a_new_start(self):
        first = self.start()
        self.wait_listening(first)
        os.killpg(first.pid, signal.SIGKILL)
        first.wait(timeout=BOUND)
        # Its lock and socket are left behind.
        self.assertTrue(os.path.exists(self.socket()))
        again = self.start()
        # The new start takes the lock over from the dead one ...
        def holds_lock():
            if again.poll() is not None:
                self.fail(f"the new zun ended with status {again.returncode}: "
                          f"{again.stderr.read().decode(errors='replace')}")
            try:
                with open(os.path.join(self.runtime_dir, "zun.lock")) as f:
                    return f.readline().strip() == str(again.pid)
            except FileNotFoundError:
                return False
        self.assertTrue(wait_for(holds_lock), "the new zun did not take the lock over")
        # ... and answers the next start, which ends.
        third = self.start()
        self.assertEqual(third.wait(timeout=BOUND), 0,
                         third.stderr.read().decode(errors="replace"))
        self.assertIsNone(again.poll(), "the new zun ended")


@unittest.skipIf(NO_WINDOW, f"window tests skipped: {NO_WINDOW}")
class NoTrayTest(ZunTestCase):
    """"Keep running in the tray" on, on a display with no system tray (a bare X server): the
    close button still ends the program, as a hidden window could not be brought back."""

    # The window helpers of WindowTest, which starts its zun before the test can lay out a home.
    zun_output = WindowTest.zun_output
    x = WindowTest.x
    check_alive = WindowTest.check_alive
    visible_windows = WindowTest.visible_windows
    find_window = WindowTest.find_window

    def test_closing_ends_the_program_where_no_tray_is_shown(self):
        os.makedirs(self.home.file("config"))
        config = {"theme": {"language": "en-US", "theme": "light", "themeColor": "#667eea"},
                  "advanced": {"removeDuplicates": False, "hostPath": "/etc/hosts",
                               "dataPath": self.home.data_dir, "exportType": "default",
                               "keepRunningInTray": True}}
        self.home.write("config/config.json", json.dumps(config))
        self.start_window()
        window = self.find_window()[0]
        reader = PixelReader(self.xvfb.display)
        self.addCleanup(reader.close)

        # The close button takes clicks once the loading screen has gone and it shows.
        def close_shown():
            self.check_alive()
            # Beside the cross in its middle.
            colours = reader.pixels(window, [(CLOSE_CENTRE[0] - 5, CLOSE_CENTRE[1])])
            return colours is not None and near(colours[0], CLOSE_RED)
        self.assertTrue(wait_for(close_shown), "the close button never showed")
        clicked = self.x("xdotool", "mousemove", "--window", str(window), str(CLOSE_CENTRE[0]),
                         str(CLOSE_CENTRE[1]), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)
        try:
            status = self.zun.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.fail("zun still runs after its close button was clicked, with no tray to "
                      "bring it back from")
        self.assertEqual(status, 0, self.zun_output())
        # The setting stays as the user left it.
        self.assertTrue(json.loads(self.home.read("config/config.json"))["advanced"]
                        ["keepRunningInTray"])


LIGHT_BACKGROUND = (0xff, 0xff, 0xff)
DANGER = hex_colour("#f56c6c")
# An error toast's box: the background with a tenth of the danger colour.
TOAST_TINT = tuple(round(b + (d - b) * 0.10) for b, d in zip(LIGHT_BACKGROUND, DANGER))
DEV = {"id": "4b7c0e1a-7777-4a1a-9b9b-000000000010", "name": "dev",
       "content": "10.1.1.1 dev.test", "status": "on"}
DEV_ROW = (120, ROW_TOP + ROW_HEIGHT + ROW_HEIGHT // 2)
DIMMED = (100, 450)  # in the entry list, which an open dialog dims


def locale_missing(name, source):
    """Why `name` cannot be used here, or None once it exists (made with localedef if need be)."""
    def present():
        listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        wanted = name.lower().replace("-", "")
        return any(n.lower().replace("-", "") == wanted for n in listed)
    if present():
        return None
    if shutil.which("localedef") is None:
        return "localedef is not installed"
    made = subprocess.run(["localedef", "-i", source, "-f", "UTF-8", name], capture_output=True,
                          text=True)
    if made.returncode != 0 or not present():
        return f"{name} is missing and localedef could not make it: " + made.stderr.strip()
    return None


class ScreenMixin:
    """Reading the running window from the screen."""

    zun_output = WindowTest.zun_output
    x = WindowTest.x
    check_alive = WindowTest.check_alive
    visible_windows = WindowTest.visible_windows
    find_window = WindowTest.find_window

    def pixel(self, window, point):
        self.check_alive()
        colours = self.reader.pixels(window, [point])
        return colours[0] if colours else None

    def interactive(self, window):
        cx, cy = CLOSE_CENTRE
        return near(self.pixel(window, (cx - 5, cy)), CLOSE_RED)

    def dialog_open(self, window):
        colour = self.pixel(window, DIMMED)
        return colour is not None and max(colour) < 200

    def toast_boxes(self, window):
        """How many error toasts are on show: runs of rows where the box's tint shows across the
        window's middle."""
        columns = range(WINDOW[0] // 2 - 150, WINDOW[0] // 2 + 151, 10)
        points = [(x, y) for y in range(WINDOW[1] // 2) for x in columns]
        colours = self.reader.pixels(window, points) or []
        rows = [any(near(colours[y * len(columns) + i], TOAST_TINT, 4)
                    for i in range(len(columns))) for y in range(WINDOW[1] // 2)]
        runs, previous, gap = 0, False, 0
        for tinted in rows:
            if tinted and not previous and gap > 3:
                runs += 1
            gap = 0 if tinted else gap + 1
            previous = tinted
        return runs

    def click(self, window, point):
        clicked = self.x("xdotool", "mousemove", "--window", str(window), str(point[0]),
                         str(point[1]), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)

    def keys(self, window, *args):
        done = self.x("xdotool", "windowfocus", "--sync", str(window), *args)
        self.assertEqual(done.returncode, 0, done.stderr)

    def type_into_dev(self, window, text):
        """Selects the entry "dev" and types at the end of its text."""
        self.click(window, DEV_ROW)
        self.click(window, EDITOR_SPOT)
        self.keys(window, "key", "ctrl+End")
        self.keys(window, "type", "--delay", "40", text)


@unittest.skipIf(NO_WINDOW, f"window tests skipped: {NO_WINDOW}")
class UserWindowTest(ScreenMixin, ZunTestCase):
    """The window as a normal account runs it, on a Chinese or an English desktop, against a hosts
    file only root may write: the first refused save asks for the password and says nothing
    else; once the password is given, what is typed reaches the file through the real sudo."""

    def setUp(self):
        super().setUp()
        from sudo_test import SKIP, ThrowawayUser
        if SKIP:
            self.skipTest(f"sudo tests skipped: {SKIP}")
        self.user = ThrowawayUser()
        self.addCleanup(self.user.remove)
        os.chown(self.runtime_dir, self.user.uid, self.user.gid)
        os.chmod(self.scratch, 0o755)
        self.home.remove()
        self.home = Home(self.user.uid, self.user.gid)
        self.addCleanup(self.home.remove)
        # An entry that is on, and no settings yet: the window's first start.
        for folder in ("", "data"):
            os.makedirs(self.home.file(folder), exist_ok=True)
            os.chown(self.home.file(folder), self.user.uid, self.user.gid)
        self.home.write("data/data.json", json.dumps([DEV]))
        os.chown(self.home.file("data/data.json"), self.user.uid, self.user.gid)

    def variables(self, **extra):
        variables = super().variables(**extra)
        variables.update({"USER": self.user.name, "LOGNAME": self.user.name,
                          "LANG": self.locale, "LC_ALL": self.locale})
        return variables

    def start_window(self):
        # As the throwaway user, in the namespace where the stand-in is /etc/hosts.
        self.xvfb = Xvfb(os.path.join(self.scratch, "xvfb.log"))
        self.addCleanup(self.xvfb.stop)
        self.stderr_path = os.path.join(self.scratch, "zun.err")
        command = namespaced(self.hosts, self.variables(DISPLAY=self.xvfb.display,
                                                        QT_QPA_PLATFORM="xcb"))
        at = command.index("env")
        command[at:at] = ["setpriv", f"--reuid={self.user.uid}", f"--regid={self.user.gid}",
                          "--init-groups", "--"]
        command[-1] = self.public_zun()
        with open(self.stderr_path, "wb") as err:
            self.zun = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=err,
                                        stderr=err, start_new_session=True)
        self.addCleanup(stop, self.zun)

    def public_zun(self):
        """A copy of zun the user may run, wherever the build tree lives."""
        directory = tempfile.mkdtemp(prefix="zun-e2e-bin-")
        self.addCleanup(shutil.rmtree, directory, True)
        os.chmod(directory, 0o755)
        target = os.path.join(directory, "zun")
        shutil.copy2(ZUN, target)
        os.chmod(target, 0o755)
        return target

    def check_locale(self, locale, source, language):
        missing = locale_missing(locale, source)
        if missing:
            self.skipTest(missing)
        self.locale = locale
        self.start_window()
        window = self.find_window()[0]
        self.reader = PixelReader(self.xvfb.display)
        self.addCleanup(self.reader.close)
        self.assertTrue(wait_for(lambda: self.interactive(window)), "the window never got ready")

        # The first start picks the desktop's language, once.
        def language_stored():
            try:
                return json.loads(self.home.read("config/config.json"))["theme"]["language"]
            except (OSError, ValueError, KeyError):
                return None
        self.assertEqual(wait_for(lambda: language_stored() == language) and language_stored(),
                         language)

        # Typing into the entry, which is on: the save is refused, the password dialog opens, and
        # no error toast shows.
        self.assertFalse(self.dialog_open(window))
        self.type_into_dev(window, "x")
        self.assertTrue(wait_for(lambda: self.dialog_open(window)),
                        f"no password dialog; zun said: {self.zun_output()}")
        self.assertEqual(self.toast_boxes(window), 0, "an error toast shows")
        self.assertEqual(self.hosts_state()[0], self.hosts_before[0])

        # The password, typed into the dialog's field, writes the file through sudo and is kept.
        self.keys(window, "type", "--delay", "20", self.user.password)
        self.keys(window, "key", "Return")
        self.assertTrue(wait_for(lambda: b"10.1.1.1 dev.testx" in self.hosts_state()[0]),
                        f"hosts holds {self.hosts_state()[0]!r}; zun said: {self.zun_output()}")
        self.assertTrue(wait_for(lambda: not self.dialog_open(window)), "the dialog stayed")
        self.assertTrue(os.path.exists(self.home.file("tmp/psd")))
        # Later typing is written with the kept password, without asking.
        self.type_into_dev(window, "y")
        self.assertTrue(wait_for(lambda: b"10.1.1.1 dev.testxy" in self.hosts_state()[0]),
                        f"hosts holds {self.hosts_state()[0]!r}")
        self.assertFalse(self.dialog_open(window))
        self.assertEqual(self.toast_boxes(window), 0, "an error toast shows")
        info = os.stat(self.hosts.path)
        self.assertEqual((info.st_uid, info.st_mode & 0o777), (0, 0o644))

    def test_on_a_chinese_desktop(self):
        self.check_locale("zh_CN.UTF-8", "zh_CN", "zh-CN")

    def test_on_an_english_desktop(self):
        self.check_locale("en_US.UTF-8", "en_US", "en-US")


@unittest.skipIf(NO_WINDOW, f"window tests skipped: {NO_WINDOW}")
class RootWindowTest(ScreenMixin, ZunTestCase):
    """As root: a failure repeated at every keystroke shows one toast; the system hosts view
    follows the file after a switch."""

    def seed(self, entries):
        os.makedirs(self.home.file("config"))
        os.makedirs(self.home.file("data"))
        config = {"theme": {"language": "zh-CN", "theme": "light", "themeColor": "#667eea"},
                  "advanced": {"removeDuplicates": False, "hostPath": "/etc/hosts",
                               "dataPath": self.home.data_dir, "exportType": "default"}}
        self.home.write("config/config.json", json.dumps(config))
        self.home.write("data/data.json", json.dumps(entries))

    def ready(self):
        window = self.find_window()[0]
        self.reader = PixelReader(self.xvfb.display)
        self.addCleanup(self.reader.close)
        self.assertTrue(wait_for(lambda: self.interactive(window)), "the window never got ready")
        return window

    def test_a_repeated_failure_shows_one_toast(self):
        self.seed([DEV])
        # Not even root may write a hosts file mounted read-only.
        real = namespaced

        def read_only(hosts, variables):
            command = real(hosts, variables)
            command[5] = ('mount --bind "$1" /etc/hosts && mount -o remount,bind,ro /etc/hosts '
                          '|| exit 97; shift; exec "$@"')
            return command
        globals()["namespaced"] = read_only
        try:
            self.start_window()
        finally:
            globals()["namespaced"] = real
        window = self.ready()
        self.type_into_dev(window, "abcdef")
        self.assertTrue(wait_for(lambda: self.toast_boxes(window) >= 1),
                        f"no error toast; zun said: {self.zun_output()}")
        # Every keystroke failed the same way: still one toast.
        self.keys(window, "type", "--delay", "60", "ghij")
        seen = [self.toast_boxes(window) for _ in range(5)]
        self.assertEqual(max(seen), 1, f"toasts seen: {seen}")
        self.assertFalse(self.dialog_open(window))
        self.assert_hosts_untouched()

    def test_the_system_view_follows_a_switch(self):
        off = dict(DEV, status="off", content="\n".join(f"10.2.2.{i} s{i}.test" for i in range(8)))
        self.seed([off])
        self.start_window()
        window = self.ready()
        # The system hosts row is first and is shown at start.
        self.click(window, (120, ROW_TOP + ROW_HEIGHT // 2))
        editor_rows = range(ROW_TOP + 10, ROW_TOP + 400, 2)
        columns = range(300, 500, 4)

        def text_rows():
            points = [(x, y) for y in editor_rows for x in columns]
            colours = self.reader.pixels(window, points) or []
            marks = [any(not near(colours[r * len(columns) + i], LOOKS["light"]["editor"], 40)
                         for i in range(len(columns))) for r in range(len(editor_rows))]
            return sum(1 for a, b in zip(marks, marks[1:]) if b and not a)
        before = wait_for(text_rows)
        self.assertTrue(before, "the system view shows no text")
        # The switch of the entry, in its row.
        self.click(window, (SWITCH_LEFT + SWITCH_SIZE[0] // 2, DEV_ROW[1]))
        self.assertTrue(wait_for(lambda: b"10.2.2.7 s7.test" in self.hosts_state()[0]),
                        "the switch did not write the hosts file")
        # The file now holds the entry's eight lines alone, and the view shows them.
        self.assertEqual(before, 3)
        self.assertTrue(wait_for(lambda: text_rows() == 8),
                        f"the system view shows {text_rows()} lines, was {before}")
