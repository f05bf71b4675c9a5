"""End-to-end test of what a screen reader reads of the zun window: the real program on a private
Xvfb display, inside a private mount namespace where a temporary file is /etc/hosts, with a
temporary home, read and driven through AT-SPI on a private D-Bus session with its own
accessibility bus. Where that bus cannot start, the test fails and says why."""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import window_test
from window_test import BOUND, PATH, stop, wait_for

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
DEV = {"id": "8d1f0c2e-3333-4b5b-8c8c-000000000001", "name": "dev",
       "content": "10.9.8.7 dev.a11y.test\n999.1.1.1 broken.a11y.test", "status": "off",
       "group": "office"}
PROD = {"id": "8d1f0c2e-3333-4b5b-8c8c-000000000002", "name": "prod",
        "content": "10.9.8.8 prod.a11y.test", "status": "off"}


class AccessibilityBus:
    """A private D-Bus session and the accessibility bus started in it."""

    def __init__(self):
        self.processes = []
        # The buses keep their sockets and settings here, never in the real home.
        self.home = tempfile.mkdtemp(prefix="zun-e2e-a11y-")
        os.chmod(self.home, 0o700)
        for tool in ("dbus-daemon", "dbus-send"):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is not installed (Debian's dbus)")
        if not os.access(LAUNCHER, os.X_OK):
            raise AssertionError(f"{LAUNCHER} is missing (Debian's at-spi2-core)")
        daemon = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                            env=self.environment(), stdout=subprocess.PIPE)
        self.session = self.first_line(daemon, "the private D-Bus session did not start")
        env = self.environment(DBUS_SESSION_BUS_ADDRESS=self.session)
        self.spawn([LAUNCHER, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL)

        def address():
            asked = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env, capture_output=True,
                text=True, timeout=BOUND)
            return asked.stdout.strip() if asked.returncode == 0 else None
        self.address = wait_for(address)
        if not self.address:
            self.stop()
            raise AssertionError("the accessibility bus did not start: org.a11y.Bus gave no "
                                 "address on the private session")

    def environment(self, **extra):
        variables = {"PATH": PATH, "HOME": self.home, "XDG_RUNTIME_DIR": self.home,
                     "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                     "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                     "GSETTINGS_BACKEND": "memory"}
        variables.update(extra)
        return variables

    def spawn(self, command, env, stdout):
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        return process

    def first_line(self, process, failure):
        line = b""
        deadline = time.monotonic() + BOUND
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
                break
            chunk = os.read(process.stdout.fileno(), 256)
            if not chunk:
                break
            line += chunk
        if not line.strip():
            self.stop()
            raise AssertionError(failure)
        return line.decode().strip()

    def stop(self):
        for process in reversed(self.processes):
            stop(process)
            if process.stdout:
                process.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


BUS = None
pyatspi = None
GLib = None


def setUpModule():
    global BUS, pyatspi, GLib
    if window_test.NO_WINDOW:
        return
    BUS = AccessibilityBus()
    # The client library finds its bus through these when it first connects.
    os.environ.update(BUS.environment(DBUS_SESSION_BUS_ADDRESS=BUS.session,
                                      AT_SPI_BUS_ADDRESS=BUS.address))
    try:
        import pyatspi as imported
        from gi.repository import GLib as glib
    except ImportError as error:
        BUS.stop()
        raise AssertionError(f"python3-pyatspi is not installed: {error}")
    pyatspi, GLib = imported, glib


def tearDownModule():
    if BUS:
        BUS.stop()


def walk(node, depth=0):
    """Every object under `node` that is shown, `node` first."""
    if node is None or depth > 40:
        return
    yield node
    try:
        children = list(node)
    except Exception:  # an object that went while it was read
        return
    for child in children:
        try:
            if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
                continue
        except Exception:
            continue
        yield from walk(child, depth + 1)


def describe(node):
    try:
        return f"{node.getRoleName()} {node.name!r}"
    except Exception:
        return "(gone)"


@unittest.skipIf(window_test.NO_WINDOW, f"window tests skipped: {window_test.NO_WINDOW}")
class AccessibilityTest(window_test.ZunTestCase):
    def setUp(self):
        super().setUp()
        os.makedirs(self.home.file("config"))
        os.makedirs(self.home.file("data"))
        config = {"theme": {"language": "zh-CN", "theme": "light", "themeColor": "#667eea"},
                  "advanced": {"removeDuplicates": False, "hostPath": "/etc/hosts",
                               "dataPath": self.home.data_dir, "exportType": "default"}}
        self.home.write("config/config.json", json.dumps(config))
        self.home.write("data/data.json", json.dumps([DEV, PROD]))
        self.start_window()
        self.events = []
        listener = self.events.append
        kinds = ("object:state-changed:focused", "object:property-change:accessible-name",
                 "object:state-changed:showing")
        pyatspi.Registry.registerEventListener(listener, *kinds)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, listener, *kinds)

    def variables(self, **extra):
        # Qt finds the accessibility bus through org.a11y.Bus on the session.
        return super().variables(DBUS_SESSION_BUS_ADDRESS=BUS.session,
                                 QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **extra)

    def zun_output(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def pump(self):
        """Lets the client library take in what the bus sent."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait(self, condition, what):
        def check():
            self.pump()
            if self.zun.poll() is not None:
                self.fail(f"zun ended with status {self.zun.returncode}: {self.zun_output()}")
            return condition()
        value = wait_for(check)
        if not value:
            self.fail(f"{what}; the window shows: {self.shown()}")
        return value

    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == self.zun.pid:
                    return app
            except Exception:
                continue
        return None

    def shown(self):
        app = self.app()
        return [describe(n) for n in walk(app)] if app else "no application on the bus"

    def find(self, role, name, within=None):
        """The shown object with this role and name, or None."""
        for node in walk(within or self.app()):
            try:
                if node.getRole() == role and node.name == name:
                    return node
            except Exception:
                continue
        return None

    def found(self, role, name, within=None):
        return self.wait(lambda: self.find(role, name, within),
                         f"no {role} named {name!r}")

    def act(self, node, action):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        self.assertIn(action, names, f"{describe(node)} offers {names}")
        self.assertTrue(actions.doAction(names.index(action)), f"{action} on {describe(node)}")

    def stored(self, entry):
        try:
            stored = json.loads(self.home.read("data/data.json"))
        except (OSError, ValueError):
            return None
        return next((e.get("status") for e in stored if e.get("id") == entry["id"]), None)

    def key(self, *keys):
        pressed = subprocess.run(["xdotool", "key", "--clearmodifiers", *keys],
                                 env={"DISPLAY": self.xvfb.display, "PATH": PATH},
                                 capture_output=True, text=True, timeout=BOUND)
        self.assertEqual(pressed.returncode, 0, pressed.stderr)

    def focused_after(self, keys):
        """The name and role of what has the focus once `keys` are pressed."""
        del self.events[:]
        self.key(*keys)

        def focus_event():
            for event in reversed(self.events):
                if event.type == "object:state-changed:focused" and event.detail1 == 1:
                    return event.source
            return None
        source = self.wait(focus_event, f"no object took the focus after {keys}")
        return source.name, source.getRoleName()

    def test_names_roles_actions_and_the_tab_order(self):
        self.wait(self.app, "zun did not appear on the accessibility bus")
        R = pyatspi
        frame = self.found(R.ROLE_FRAME, "ZUN")
        # The header: window buttons and tools named in the interface language.
        for name in ("关闭", "最小化", "最大化", "新增配置", "系统设置"):
            self.found(R.ROLE_PUSH_BUTTON, name, frame)
        # The entry list and a row: name, group, on or off and its mark.
        entries = self.found(R.ROLE_LIST, "配置列表", frame)
        row = self.found(R.ROLE_LIST_ITEM, "dev", entries)
        self.wait(lambda: "第2行" in row.description, f"the row says {row.description!r}")
        self.assertIn("已关闭", row.description)
        self.assertIn("分组：office", row.description)
        self.assertTrue(row.getState().contains(R.STATE_SELECTABLE))
        self.found(R.ROLE_LIST_ITEM, "系统配置", entries)
        # The first entry is shown at the start; the editor is named after it.
        self.assertTrue(row.getState().contains(R.STATE_SELECTED))
        self.found(R.ROLE_TEXT, "dev", frame)

        # The switch: a named check box whose Toggle saves the entry and writes the hosts file,
        # as a click does.
        switch = self.found(R.ROLE_CHECK_BOX, "开关：dev", row)
        self.assertFalse(switch.getState().contains(R.STATE_CHECKED))
        self.act(switch, "Toggle")
        self.wait(lambda: self.stored(DEV) == "on", "data.json did not turn the entry on")
        self.wait(lambda: "dev.a11y.test" in self.hosts.read(), "the hosts file was not written")
        self.wait(lambda: switch.getState().contains(R.STATE_CHECKED), "the switch stays off")
        self.wait(lambda: "已开启" in row.description, f"the row says {row.description!r}")

        # Pressing a row selects its entry; the editor takes its name.
        self.act(self.found(R.ROLE_LIST_ITEM, "prod", entries), "Press")
        self.found(R.ROLE_TEXT, "prod", frame)

        # The Tab order from the list reaches the editor; whatever takes the focus has a name.
        # No window manager runs: the window is given the keyboard by hand.
        focused = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.zun.pid), "--name", "^ZUN$",
             "windowfocus", "--sync"], env={"DISPLAY": self.xvfb.display, "PATH": PATH},
            capture_output=True, text=True, timeout=BOUND)
        self.assertEqual(focused.returncode, 0, focused.stderr)
        walked = []
        for _ in range(12):
            name, role = self.focused_after(["Tab"])
            walked.append((name, role))
            self.assertTrue(name, f"an unnamed {role} took the focus; walked {walked}")
            if (name, role) == ("prod", "text"):
                break
        self.assertIn(("prod", "text"), walked, f"Tab never reached the editor: {walked}")

        # The entry dialog: a dialog named by its heading, fields named by their labels, and a
        # Tab order that stays in it, the fields top to bottom before the buttons.
        self.act(self.found(R.ROLE_PUSH_BUTTON, "新增配置", frame), "Press")
        dialog = self.found(R.ROLE_DIALOG, "新增配置", frame)
        title = self.found(R.ROLE_TEXT, "标题", dialog)
        self.found(R.ROLE_TEXT, "分组", dialog)
        self.found(R.ROLE_CHECK_BOX, "状态", dialog)
        self.found(R.ROLE_RADIO_BUTTON, "本地文件", dialog)
        title.queryEditableText().setTextContents("dev")
        # Two rounds: the fields' clear and list buttons are stops of their own.
        walked = [self.focused_after(["Tab"]) for _ in range(18)]
        inside = {node.name for node in walk(dialog)}
        for name, role in walked:
            self.assertIn(name, inside, f"the focus left the dialog: {walked}")
        # One round from the title: the fields top to bottom, then the buttons.
        names = [name for name, _ in walked]
        names = names[names.index("标题"):]
        self.assertIn("保存", names, walked)
        self.assertLess(names.index("分组"), names.index("取消"), walked)
        self.assertLess(names.index("取消"), names.index("保存"), walked)
        # A remote entry's interval list is named by its label, not by its value.
        self.act(self.found(R.ROLE_RADIO_BUTTON, "远程", dialog), "Toggle")
        interval = self.found(R.ROLE_COMBO_BOX, "刷新间隔", dialog)
        self.act(self.found(R.ROLE_RADIO_BUTTON, "本地文件", dialog), "Toggle")
        self.wait(lambda: not interval.getState().contains(R.STATE_SHOWING),
                  "the remote fields stay shown")

        # Saving a taken title raises an alert with its text.
        del self.events[:]
        self.act(self.found(R.ROLE_PUSH_BUTTON, "保存", dialog), "Press")

        def alerted():
            return any(e.source.getRole() == R.ROLE_ALERT and e.source.name == "标题已存在"
                       for e in self.events if e.type.startswith("object:"))
        self.wait(alerted, "no alert named 标题已存在 reached the bus")
        self.act(self.found(R.ROLE_PUSH_BUTTON, "取消", dialog), "Press")
        self.wait(lambda: self.find(R.ROLE_DIALOG, "新增配置", frame) is None,
                  "the dialog stays open")

        # The settings: a dialog with a page tab list whose tabs select their pages.
        self.act(self.found(R.ROLE_PUSH_BUTTON, "系统设置", frame), "Press")
        settings = self.found(R.ROLE_DIALOG, "系统设置", frame)
        tabs = self.found(R.ROLE_PAGE_TAB_LIST, "设置分类", settings)
        titles = [tab.name for tab in tabs]
        self.assertEqual(titles, ["主题配置", "高级功能", "关于软件"])
        self.assertTrue(all(tab.getRole() == R.ROLE_PAGE_TAB for tab in tabs))
        self.found(R.ROLE_COMBO_BOX, "系统语言", settings)
        self.found(R.ROLE_COMBO_BOX, "主题", settings)
        self.act(tabs[1], "Press")
        self.wait(lambda: tabs[1].getState().contains(R.STATE_SELECTED), "高级功能 is not selected")
        self.found(R.ROLE_CHECK_BOX, "移除重复项", settings)
        self.found(R.ROLE_CHECK_BOX, "保持在托盘中运行", settings)
        self.found(R.ROLE_TEXT, "写入后命令", settings)
        self.found(R.ROLE_COMBO_BOX, "导出配置", settings)


if __name__ == "__main__":
    unittest.main()
