"""Writes through polkit end to end with the real polkitd and pkexec: in a private mount namespace
with its own system bus, the built policy among polkit's actions, the built helper and zunctl
where the policy names them, a rules file that answers YES for one throwaway user and NO for
another, and a root-owned temporary file as /etc/hosts. Where polkit cannot run here, the cases
fail and say why."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import Home, HostsFile, Result, entry, file_mode, namespaces_available
from sudo_test import ThrowawayUser

ZUNCTL = os.environ.get("ZUNCTL", "")
# The window, for the case that drives it; the other cases run without it.
ZUN = os.environ.get("ZUN", "")
HELPER = os.environ.get("ZUN_HOSTS_HELPER", "")
POLICY = os.environ.get("ZUN_POLKIT_POLICY", "")
POLKITD = "/usr/lib/polkit-1/polkitd"
ACTIONS = "/usr/share/polkit-1/actions"
RULES = "/etc/polkit-1/rules.d"
BUS_SOCKET = "/run/dbus/system_bus_socket"
HELPER_BELOW_PREFIX = "libexec/zun/zun-hosts-helper"
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
NOT_AUTHORISED = "未授权修改 hosts 文件"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def unavailable():
    """Why polkit cannot run here, or None."""
    reason = namespaces_available()
    if reason:
        return reason
    for variable, value in (("ZUNCTL", ZUNCTL), ("ZUN_HOSTS_HELPER", HELPER),
                            ("ZUN_POLKIT_POLICY", POLICY)):
        if not value or not os.path.exists(value):
            return f"set {variable} to the built file"
    for tool in ("dbus-daemon", "pkexec", "gdbus", "nsenter", "useradd", "sudo", "visudo"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/install-deps installs it)"
    if not os.access(POLKITD, os.X_OK):
        return f"{POLKITD} is missing: the Debian package polkitd is not installed"
    for folder in (ACTIONS, RULES, os.path.dirname(BUS_SOCKET)):
        if not os.path.isdir(folder):
            return f"{folder} is missing"
    return None


def policy_helper_path():
    with open(POLICY) as f:
        found = re.search(r'key="org.freedesktop.policykit.exec.path">([^<]+)<', f.read())
    return found.group(1) if found else ""


def private_dir(prefix, mode=0o755):
    path = tempfile.mkdtemp(prefix=prefix)
    os.chmod(path, mode)
    return path


class PolkitWorld:
    """A system bus, polkitd and a mount namespace set up as the test needs; the namespace lives
    as long as its holder process reads its input."""

    def __init__(self, rules, with_action=True):
        self.cleanups = []
        try:
            self._start(rules, with_action)
        except BaseException:
            self.stop()
            raise

    def _start(self, rules, with_action):
        self.hosts = HostsFile("# original\n", mode=0o644)
        self.cleanups.append(self.hosts.remove)
        scratch = private_dir("zun-e2e-polkit-")
        self.cleanups.append(lambda: shutil.rmtree(scratch, ignore_errors=True))

        # zunctl and the helper laid out as installed: PREFIX/bin and PREFIX/libexec/zun, with
        # PREFIX the one the built policy names, laid over the real folder in the namespace.
        helper_path = policy_helper_path()
        assert helper_path.endswith("/" + HELPER_BELOW_PREFIX), helper_path
        prefix = helper_path[:-len(HELPER_BELOW_PREFIX) - 1]
        assert os.path.isdir(prefix), f"the policy's prefix {prefix} is not a folder here"
        stage = os.path.join(scratch, "prefix")
        os.makedirs(os.path.join(stage, "bin"))
        os.makedirs(os.path.dirname(os.path.join(stage, HELPER_BELOW_PREFIX)))
        programs = [(ZUNCTL, "bin/zunctl"), (HELPER, HELPER_BELOW_PREFIX)]
        if ZUN and os.path.exists(ZUN):
            programs.append((ZUN, "bin/zun"))
        for source, target in programs:
            shutil.copy2(source, os.path.join(stage, target))
            os.chmod(os.path.join(stage, target), 0o755)
        for folder, _, _ in os.walk(stage):
            os.chmod(folder, 0o755)
        self.zunctl = os.path.join(prefix, "bin", "zunctl")
        self.zun = os.path.join(prefix, "bin", "zun")
        self.helper = helper_path

        actions = os.path.join(scratch, "actions")
        os.mkdir(actions, 0o755)
        if with_action:
            shutil.copy(POLICY, os.path.join(actions, os.path.basename(POLICY)))
        rules_dir = os.path.join(scratch, "rules")
        os.mkdir(rules_dir, 0o755)
        with open(os.path.join(rules_dir, "50-zun-e2e.rules"), "w") as f:
            f.write(rules)

        # The test's own system bus, listening on a socket of the test.
        socket = os.path.join(scratch, "system_bus_socket")
        config = os.path.join(scratch, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--print-address"], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
        self.cleanups.append(lambda: self._end(self.bus))
        address = self.bus.stdout.readline()
        assert address.startswith("unix:"), "dbus-daemon did not start: " + self.bus.stderr.read()

        mounts = " && ".join([
            f"mount --bind '{self.hosts.path}' /etc/hosts",
            f"mount --bind '{actions}' {ACTIONS}",
            f"mount --bind '{rules_dir}' {RULES}",
            f"mount -t tmpfs tmpfs {os.path.dirname(BUS_SOCKET)}",
            f"touch {BUS_SOCKET}",
            f"mount --bind '{socket}' {BUS_SOCKET}",
            f"mount -t overlay overlay -o 'lowerdir={stage}:{prefix}' '{prefix}'",
        ])
        self.holder = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "--", "sh", "-c",
             f"{mounts} || exit 97; echo ready; exec cat > /dev/null"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.cleanups.append(lambda: self._end(self.holder, close_input=True))
        ready = self.holder.stdout.readline()
        assert ready == "ready\n", "the namespace could not be set up: " + self.holder.stderr.read()

        self.polkitd = subprocess.Popen(self.inside([POLKITD, "--no-debug"]),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self.cleanups.append(lambda: self._end(self.polkitd))
        waited = subprocess.run(self.inside(["gdbus", "wait", "--system", "--timeout", "20",
                                             "org.freedesktop.PolicyKit1"]),
                                capture_output=True, text=True, timeout=60)
        assert waited.returncode == 0, ("polkitd did not come up on the test's bus: " +
                                        waited.stderr + self._stderr_of(self.polkitd))

    def inside(self, command):
        return ["nsenter", "-t", str(self.holder.pid), "-m", "--"] + command

    @staticmethod
    def _stderr_of(process):
        if process.poll() is None:
            return ""
        return process.stderr.read()

    @staticmethod
    def _end(process, close_input=False):
        if close_input and process.stdin:
            process.stdin.close()
        if process.poll() is None:
            process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        for stream in (process.stdout, process.stderr):
            if stream:
                stream.close()

    def as_user(self, user, variables, command, new_session=True):
        """`command` in the namespace as the user, with exactly `variables`, in a session of its
        own (or of the caller's, for a caller that started one) with no terminal, as a desktop
        program runs."""
        return self.inside(
            (["setsid"] if new_session else []) + ["setpriv", f"--reuid={user.uid}", f"--regid={user.gid}", "--init-groups",
             "env", "-i"] + [f"{k}={v}" for k, v in variables.items()] + command)

    def call(self, user, home, name, args=None, env=None):
        """`zunctl call NAME -` as the user, in the namespace, with no terminal, as a desktop
        program runs; the arguments on standard input."""
        variables = {"HOME": home.path, "PATH": SYSTEM_PATH, "LANG": "C.UTF-8",
                     "USER": user.name}
        variables.update(env or {})
        command = self.as_user(user, variables, [self.zunctl, "call", name, "-"])
        completed = subprocess.run(command, capture_output=True, text=True, timeout=120,
                                   input=json.dumps(args or {}), stdin=None)
        return Outcome(completed)

    def stop(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        self.cleanups = []


Outcome = Result


def rules_for(yes_user, no_user):
    return ("polkit.addRule(function(action, subject) {\n"
            "  if (action.id != \"app.zun.ZUN.write-hosts\") return polkit.Result.NOT_HANDLED;\n"
            f"  if (subject.user == \"{yes_user}\") return polkit.Result.YES;\n"
            f"  if (subject.user == \"{no_user}\") return polkit.Result.NO;\n"
            "  return polkit.Result.NOT_HANDLED;\n"
            "});\n")


class PolkitCase(unittest.TestCase):
    with_action = True

    @classmethod
    def setUpClass(cls):
        cls.reason = unavailable()
        if cls.reason:
            return
        cls.yes = ThrowawayUser()
        cls.addClassCleanup(cls.yes.remove)
        cls.no = ThrowawayUser()
        cls.addClassCleanup(cls.no.remove)
        # Neither YES nor NO: polkit asks for the administrator's password, and no agent answers.
        cls.unanswered = ThrowawayUser()
        cls.addClassCleanup(cls.unanswered.remove)
        cls.world = PolkitWorld(rules_for(cls.yes.name, cls.no.name), cls.with_action)
        cls.addClassCleanup(cls.world.stop)

    def setUp(self):
        if self.reason:
            self.fail(f"polkit cannot run here: {self.reason}")
        with open(self.world.hosts.path, "w") as f:
            f.write("# original\n")
        os.chmod(self.world.hosts.path, 0o644)

    def home_for(self, user):
        home = Home(user.uid, user.gid)
        self.addCleanup(home.remove)
        self.assertIsNone(self.world.call(user, home, "init_data").value)
        return home

    def hosts(self):
        return self.world.hosts.read()

    def log(self, home):
        return home.read("log/log.log")

    def psd(self, home):
        return home.read("tmp/psd") if os.path.exists(home.file("tmp/psd")) else ""

    def store_password(self, user, home, text):
        """A refused save, then the password command: the password goes through sudo and is
        kept."""
        self.assertIsNone(self.world.call(user, home, "write_system_hosts_file_with_password_cmd",
                                          {"password": user.password}).value)
        self.assertEqual(self.hosts(), text)
        self.assertNotEqual(self.psd(home), "")


class PolkitWriteTest(PolkitCase):
    def test_an_authorised_user_writes_through_the_helper_and_no_password_is_stored(self):
        home = self.home_for(self.yes)
        text = "10.4.4.1 first.test"
        self.assertIsNone(self.world.call(self.yes, home, "write_data_json",
                                          entry("a", text)).value)
        self.assertEqual(self.hosts(), text)
        # Root's file, replaced in place as a file mounted on its own, mode as it was.
        self.assertEqual(os.stat(self.world.hosts.path).st_uid, 0)
        self.assertEqual(file_mode(self.world.hosts.path), 0o644)
        self.assertEqual(self.psd(home), "")
        self.assertIn("] 通过系统授权写入hosts文件\n", self.log(home))
        # Every later save goes the same way, each call with a helper of its own.
        self.assertIsNone(self.world.call(self.yes, home, "write_data_json",
                                          entry("b", "10.4.4.2 second.test")).value)
        self.assertEqual(self.hosts(), text + "\n10.4.4.2 second.test")
        self.assertEqual(self.log(home).count("] 通过系统授权写入hosts文件\n"), 2)
        self.assertEqual(self.psd(home), "")
        self.assertFalse(os.path.exists(home.file("tmp/hosts_temp")) and
                         home.read("tmp/hosts_temp") != "", "nothing went through sudo")

    def test_a_password_stored_earlier_is_deleted_once_polkit_wrote_the_file(self):
        home = self.home_for(self.yes)
        # The user chose sudo once and stored the password; then lets polkit serve again.
        self.set_elevation(self.yes, home, "sudo")
        self.assertEqual(self.world.call(self.yes, home, "write_data_json",
                                         entry("a", "10.5.5.1 a.test")).error, "Permission denied")
        self.store_password(self.yes, home, "10.5.5.1 a.test")
        self.set_elevation(self.yes, home, "auto")
        self.assertIsNone(self.world.call(self.yes, home, "write_data_json",
                                          entry("b", "10.5.5.2 b.test")).value)
        self.assertEqual(self.hosts(), "10.5.5.1 a.test\n10.5.5.2 b.test")
        self.assertFalse(os.path.exists(home.file("tmp/psd")))
        log = self.log(home)
        self.assertIn("] 临时密码已删除\n", log)
        self.assertLess(log.index("] 通过系统授权写入hosts文件\n"), log.index("] 临时密码已删除\n"))
        self.assertNotIn(self.yes.password, log)

    def set_elevation(self, user, home, choice):
        config = self.world.call(user, home, "get_config").value
        config["advanced"]["elevation"] = choice
        self.assertIsNone(self.world.call(user, home, "update_config", {"config": config}).value)

    def test_sudo_chosen_leaves_polkit_alone(self):
        home = self.home_for(self.yes)
        self.set_elevation(self.yes, home, "sudo")
        self.assertIn('"elevation":"sudo"', home.read("config/config.json"))
        self.assertEqual(self.world.call(self.yes, home, "write_data_json",
                                         entry("a", "10.6.6.1 a.test")).error, "Permission denied")
        self.assertEqual(self.hosts(), "# original\n")
        # Back at the default, the member leaves the file and polkit writes again.
        self.set_elevation(self.yes, home, "auto")
        self.assertNotIn("elevation", home.read("config/config.json"))
        self.assertIsNone(self.world.call(self.yes, home, "write_data_json",
                                          entry("b", "10.6.6.2 b.test")).value)

    def test_a_refusal_is_answered_without_asking_for_a_password(self):
        home = self.home_for(self.no)
        error = self.world.call(self.no, home, "write_data_json", entry("a", "10.7.7.1 a.test")).error
        self.assertEqual(error, NOT_AUTHORISED)
        self.assertNotIn("Permission denied", error)
        self.assertEqual(self.hosts(), "# original\n")
        # The entry stays saved, as with every failed write.
        stored = json.loads(self.world.call(self.no, home, "get_data_json").value)
        self.assertEqual([e["id"] for e in stored], ["a"])
        self.assertEqual(self.psd(home), "")
        self.assertNotIn("通过系统授权写入hosts文件", self.log(home))

    def test_with_no_agent_to_ask_the_stored_password_serves(self):
        user = self.unanswered
        home = self.home_for(user)
        self.assertEqual(self.world.call(user, home, "write_data_json",
                                         entry("a", "10.8.8.1 a.test")).error, "Permission denied")
        self.store_password(user, home, "10.8.8.1 a.test")
        self.assertIsNone(self.world.call(user, home, "write_data_json",
                                          entry("b", "10.8.8.2 b.test")).value)
        self.assertEqual(self.hosts(), "10.8.8.1 a.test\n10.8.8.2 b.test")
        self.assertNotEqual(self.psd(home), "")
        self.assertNotIn("通过系统授权写入hosts文件", self.log(home))

    def test_the_helper_ignores_its_arguments_and_writes_only_the_system_hosts_file(self):
        decoy = os.path.join(private_dir("zun-e2e-decoy-"), "hosts")
        self.addCleanup(shutil.rmtree, os.path.dirname(decoy), True)
        ran = subprocess.run(self.world.inside([self.world.helper, decoy, "--hosts", decoy]),
                             input="write 15\n10.9.9.1 x.test", capture_output=True, text=True,
                             timeout=60)
        self.assertEqual((ran.returncode, ran.stdout, ran.stderr),
                         (0, "zun-hosts-helper ready\nok\n", ""))
        self.assertEqual(self.hosts(), "10.9.9.1 x.test")
        self.assertFalse(os.path.exists(decoy))


class PolkitWindowTest(PolkitCase):
    """The real window, as the user polkit says NO to, on a private X display: a save is refused
    with one message and no password dialog, and the change stays saved."""

    def test_the_window_tells_the_refusal_and_opens_no_password_dialog(self):
        from window_test import (ACCENT, PixelReader, ROW_HEIGHT, ROW_TOP, SWITCH_LEFT,
                                 SWITCH_SIZE, WINDOW, Xvfb, hex_colour, near, stop, wait_for,
                                 window_prerequisites)
        for reason in (window_prerequisites(),
                       None if ZUN and os.path.exists(ZUN) else "set ZUN to the built zun"):
            if reason:
                self.fail(f"the window cannot run here: {reason}")
        user = self.no
        # The machine's own names stay, so that no other message joins the refusal.
        own_lines = "127.0.0.1 localhost\n"
        with open(self.world.hosts.path, "w") as f:
            f.write(own_lines)
        home = self.home_for(user)
        config = self.world.call(user, home, "get_config").value
        config["theme"].update({"language": "en-US", "theme": "light", "themeColor": "#667eea"})
        self.assertIsNone(self.world.call(user, home, "update_config", {"config": config}).value)
        # Stored off; the write of the file polkit refuses, and it stays as it is.
        self.assertEqual(self.world.call(user, home, "write_data_json",
                                         entry("a", "10.11.0.1 window.test", "off")).error,
                         NOT_AUTHORISED)
        self.assertEqual(self.hosts(), own_lines)

        scratch = private_dir("zun-e2e-polkit-window-")
        self.addCleanup(shutil.rmtree, scratch, True)
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, user.uid, user.gid)
        xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
        self.addCleanup(xvfb.stop)
        output = os.path.join(scratch, "zun.err")
        variables = {"HOME": home.path, "PATH": SYSTEM_PATH, "LANG": "C.UTF-8",
                     "USER": user.name, "XDG_RUNTIME_DIR": runtime, "DISPLAY": xvfb.display,
                     "QT_QPA_PLATFORM": "xcb"}
        with open(output, "wb") as err:
            zun = subprocess.Popen(self.world.as_user(user, variables, [self.world.zun],
                                                      new_session=False),
                                   stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                   start_new_session=True)
        self.addCleanup(stop, zun)

        def said():
            with open(output, errors="replace") as f:
                return f.read()

        def x(*args):
            return subprocess.run(list(args), env={"DISPLAY": xvfb.display, "PATH": SYSTEM_PATH},
                                  capture_output=True, text=True, timeout=60)

        def window():
            if zun.poll() is not None:
                self.fail(f"zun ended with status {zun.returncode}: {said()}")
            found = x("xdotool", "search", "--onlyvisible", "--name", "^ZUN$").stdout.split()
            return int(found[0]) if found else None
        shown = wait_for(window)
        self.assertIsNotNone(shown, f"no window named ZUN appeared; zun said: {said()}")
        reader = PixelReader(xvfb.display)
        self.addCleanup(reader.close)

        def pixel(point):
            window()
            colours = reader.pixels(shown, [point])
            return colours[0] if colours else None

        # The entry's switch, off: its knob on the left, white, once the list is shown.
        knob_off = (SWITCH_LEFT + 10, ROW_TOP + ROW_HEIGHT + ROW_HEIGHT // 2)
        knob_on = (SWITCH_LEFT + 30, knob_off[1])
        self.assertTrue(wait_for(lambda: near(pixel(knob_off), (255, 255, 255)) and
                                 not near(pixel(knob_on), (255, 255, 255))),
                        f"the entry's switch never showed: {pixel(knob_off)}, {pixel(knob_on)}")
        # Any dialog dims the whole window, the entry list's empty part included.
        list_spot = (100, 450)
        self.assertFalse(max(pixel(list_spot)) < 200, "dimmed before the save")

        clicked = x("xdotool", "mousemove", "--window", str(shown),
                    str(SWITCH_LEFT + SWITCH_SIZE[0] // 2), str(knob_off[1]), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)

        # One error message: its box, tinted with the danger colour, wherever the window puts it
        # over the text in its upper half (under the header); nothing stacked below it.
        background = hex_colour("#ffffff")
        tint = tuple(round(b + (d - b) * 0.10) for b, d in zip(background, hex_colour("#f56c6c")))
        columns = range(420, 621, 20)
        header = 44

        def messages():
            window()
            points = [(x, y) for y in range(header, WINDOW[1] // 2) for x in columns]
            colours = reader.pixels(shown, points) or []
            rows = [any(near(colours[y * len(columns) + i], tint, 4) for i in range(len(columns)))
                    for y in range(len(colours) // len(columns))]
            # Rows of text inside a box break its tint; a gap as wide as the space between two
            # stacked toasts (12 px) is another toast.
            runs, previous, gap = 0, False, 12
            for tinted in rows:
                if tinted and not previous and gap > 8:
                    runs += 1
                gap = 0 if tinted else gap + 1
                previous = tinted
            return runs
        self.assertTrue(wait_for(lambda: messages() >= 1),
                        f"no error message; zun said: {said()}")
        # Once it has faded in, one box, and no second one joins it.
        self.assertTrue(wait_for(lambda: messages() == 1, seconds=3), f"messages: {messages()}")
        seen = [messages() for _ in range(5)]
        self.assertLessEqual(max(seen), 1, f"messages seen: {seen}")
        # No password dialog: the window is not dimmed, while the message shows and after.
        self.assertFalse(max(pixel(list_spot)) < 200, "a dialog opened")
        self.assertTrue(wait_for(lambda: messages() == 0, seconds=10), "the message never went")
        self.assertFalse(max(pixel(list_spot)) < 200, "a dialog opened")
        # The switch stays on in the window, and on in data.json; the file is as it was.
        self.assertTrue(near(pixel(knob_off), ACCENT), pixel(knob_off))
        stored = json.loads(self.world.call(user, home, "get_data_json").value)
        self.assertEqual([(e["id"], e["status"]) for e in stored], [("a", "on")])
        self.assertEqual(self.hosts(), own_lines)
        self.assertEqual(self.psd(home), "")
        self.assertNotIn("通过系统授权写入hosts文件", self.log(home))
        self.assertIsNone(zun.poll(), said())


class PolkitActionAbsentTest(PolkitCase):
    """polkitd runs, but the action is not installed: the saved-password route, as without
    polkit, even for the user the rules would let write."""
    with_action = False

    def test_the_saved_password_route_runs_as_before(self):
        home = self.home_for(self.yes)
        self.assertEqual(self.world.call(self.yes, home, "write_data_json",
                                         entry("a", "10.10.0.1 a.test")).error,
                         "Permission denied")
        self.assertEqual(self.hosts(), "# original\n")
        self.store_password(self.yes, home, "10.10.0.1 a.test")
        self.assertIsNone(self.world.call(self.yes, home, "write_data_json",
                                          entry("b", "10.10.0.2 b.test")).value)
        self.assertEqual(self.hosts(), "10.10.0.1 a.test\n10.10.0.2 b.test")
        self.assertNotIn("通过系统授权写入hosts文件", self.log(home))


if __name__ == "__main__":
    unittest.main()
