"""Installs the build into a temporary root and packs it as a .deb, then checks what a desktop
and the package tools see: the desktop entry, the icons, the AppStream data, the manual page, the
installed programs, and the package's control fields and contents."""

import configparser
import gzip
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

BUILD = os.environ.get("ZUN_BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CPACK = os.environ.get("CPACK_COMMAND", "cpack")
VERSION = os.environ.get("ZUN_VERSION", "")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_ID = "app.zun.ZUN"
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

# Every file the package holds, below the prefix /usr; nothing else may be installed.
FILES = {
    "bin/zun": 0o755,
    "bin/zunctl": 0o755,
    "libexec/zun/zun-hosts-helper": 0o755,
    f"share/polkit-1/actions/{APP_ID}.policy": 0o644,
    f"share/applications/{APP_ID}.desktop": 0o644,
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
    f"share/icons/hicolor/256x256/apps/{APP_ID}.png": 0o644,
    f"share/metainfo/{APP_ID}.metainfo.xml": 0o644,
    "share/man/man1/zunctl.1.gz": 0o644,
}


def run(command, env=None, timeout=120, stdin=""):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env,
                          input=stdin)


def checked(command, **kwargs):
    result = run(command, **kwargs)
    assert result.returncode == 0, f"{command}: exit {result.returncode}\n{result.stdout}{result.stderr}"
    return result


def files_below(root):
    return {os.path.relpath(os.path.join(d, n), root)
            for d, _, names in os.walk(root) for n in names}


def temporary_directory(test_class, prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    test_class.addClassCleanup(shutil.rmtree, path, ignore_errors=True)
    return path


def require_build():
    if not BUILD or not os.path.isfile(os.path.join(BUILD, "CPackConfig.cmake")):
        raise AssertionError("set ZUN_BUILD_DIR to a configured and built build directory")


class InstallTest(unittest.TestCase):
    """`cmake --install` with DESTDIR, as a distribution's build would run it."""

    @classmethod
    def setUpClass(cls):
        require_build()
        cls.root = temporary_directory(cls, "zun-install-")
        checked([CMAKE, "--install", BUILD, "--prefix", "/usr"],
                env=dict(os.environ, DESTDIR=cls.root), timeout=300)
        cls.usr = os.path.join(cls.root, "usr")

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def test_installs_the_programs_and_desktop_files_and_nothing_else(self):
        self.assertEqual(files_below(self.root), {"usr/" + name for name in FILES})
        for name, mode in FILES.items():
            self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, mode, name)

    def test_desktop_entry(self):
        entry = self.path(f"share/applications/{APP_ID}.desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stderr), (0, ""), result.stdout)
        self.assertNotIn("error", result.stdout.lower())
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        keys = parser["Desktop Entry"]
        for key, value in {"Type": "Application", "Name": "ZUN", "Exec": "zun", "Icon": APP_ID,
                           "Categories": "Utility;Network;", "Terminal": "false",
                           "StartupWMClass": "ZUN"}.items():
            self.assertEqual(keys.get(key), value, key)
        self.assertTrue(keys.get("Comment"))
        self.assertTrue(keys.get("Comment[zh_CN]"))

    def test_appstream_data(self):
        metainfo = self.path(f"share/metainfo/{APP_ID}.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--no-color", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), VERSION)
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")

    def test_icons(self):
        with open(self.path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"), "rb") as f:
            installed = f.read()
        with open(os.path.join(SOURCE, "resources", "icons", "app.svg"), "rb") as f:
            self.assertEqual(installed, f.read())
        with open(self.path(f"share/icons/hicolor/256x256/apps/{APP_ID}.png"), "rb") as f:
            png = f.read()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
        # 8 bits per channel with alpha: the rounded corners stay transparent.
        self.assertEqual((width, height, depth, colour), (256, 256, 8, 6))

    def test_manual_page_renders_without_warnings(self):
        with gzip.open(self.path("share/man/man1/zunctl.1.gz"), "rt", encoding="utf-8") as f:
            page = f.read()
        self.assertTrue(page.startswith(".TH ZUNCTL 1 "), page[:40])
        self.assertIn(f'"ZUN {VERSION}"', page.splitlines()[0])
        result = run(["groff", "-man", "-ww", "-Tutf8", "-z"], stdin=page)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_polkit_policy_names_the_installed_helper(self):
        policy = ET.parse(self.path(f"share/polkit-1/actions/{APP_ID}.policy")).getroot()
        actions = policy.findall("action")
        self.assertEqual([a.get("id") for a in actions], [f"{APP_ID}.write-hosts"])
        action = actions[0]
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        messages = {m.get(lang): m.text for m in action.findall("message")}
        self.assertEqual(messages, {None: "Authentication is required to change the hosts file",
                                    "zh_CN": "需要认证才能修改 hosts 文件"})
        self.assertEqual({d.tag: d.text for d in action.find("defaults")},
                         {"allow_any": "auth_admin", "allow_inactive": "auth_admin",
                          "allow_active": "auth_admin_keep"})
        annotations = {a.get("key"): a.text for a in action.findall("annotate")}
        self.assertEqual(annotations, {"org.freedesktop.policykit.exec.path":
                                       "/usr/libexec/zun/zun-hosts-helper"})

    def test_the_hosts_helper_writes_nothing_it_was_not_asked_to(self):
        # Run as it is installed, without polkit: with no request it greets and ends.
        result = run([self.path("libexec/zun/zun-hosts-helper"), "/tmp/not-the-hosts-file"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "zun-hosts-helper ready\n", ""))
        self.assertFalse(os.path.exists("/tmp/not-the-hosts-file"))

    def test_installed_programs_run(self):
        home = tempfile.mkdtemp(prefix="zun-install-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        env = {"HOME": home, "PATH": SYSTEM_PATH, "LANG": "C.UTF-8", "USER": "root"}
        zunctl = self.path("bin/zunctl")
        for args, out in [(["--version"], f"zunctl {VERSION}\n"),
                          (["call", "init_data"], "null\n"),
                          (["call", "get_data_json"], '"[]"\n')]:
            result = run([zunctl] + args, env=env)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, out, ""), args)
        self.assertTrue(os.path.isfile(os.path.join(home, ".zun", "config", "config.json")))
        # Without a display the window's program says so in one line: it found all its libraries.
        result = run([self.path("bin/zun")], env=env)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertTrue(result.stderr.startswith("zun: cannot open a display"), result.stderr)


class DebTest(unittest.TestCase):
    """The .deb that CPack makes from the same build."""

    @classmethod
    def setUpClass(cls):
        require_build()
        cls.out = temporary_directory(cls, "zun-deb-")
        checked([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                 "-B", cls.out], timeout=600)
        arch = checked(["dpkg", "--print-architecture"]).stdout.strip()
        cls.deb = os.path.join(cls.out, f"zun_{VERSION}_{arch}.deb")
        cls.arch = arch

    def test_one_package_with_the_debian_file_name(self):
        made = [n for n in os.listdir(self.out) if n.endswith(".deb")]
        self.assertEqual(made, [os.path.basename(self.deb)])

    def test_control_fields(self):
        fields = ["Package", "Version", "Architecture", "Maintainer", "Section", "Priority"]
        values = checked(["dpkg-deb", "-f", self.deb] + fields).stdout
        parsed = dict(line.split(": ", 1) for line in values.splitlines())
        self.assertEqual({k: parsed[k] for k in ("Package", "Version", "Architecture", "Section")},
                         {"Package": "zun", "Version": VERSION, "Architecture": self.arch,
                          "Section": "utils"})
        self.assertRegex(parsed["Maintainer"], r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        description = checked(["dpkg-deb", "-f", self.deb, "Description"]).stdout
        self.assertGreater(len(description.splitlines()), 1, "a synopsis and a long description")

    def test_recommends_pkexec(self):
        recommends = checked(["dpkg-deb", "-f", self.deb, "Recommends"]).stdout
        self.assertIn("pkexec", {part.strip().split()[0] for part in recommends.split(",")})

    def test_depends_on_sudo_and_the_linked_libraries(self):
        depends = checked(["dpkg-deb", "-f", self.deb, "Depends"]).stdout.strip()
        names = {alternative.split()[0] for part in depends.split(",")
                 for alternative in part.split("|")}
        for name in ("sudo", "libc6", "libstdc++6", "libssl3", "libqt6core6", "libqt6gui6",
                     "libqt6widgets6", "libqt6svg6", "libqscintilla2-qt6-15", "libcurl4"):
            self.assertIn(name, names, depends)

    def test_contents(self):
        listing = checked(["dpkg-deb", "-c", self.deb]).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[name.removeprefix("./usr/")] = mode
        self.assertEqual(files, {name: "-rwxr-xr-x" if mode == 0o755 else "-rw-r--r--"
                                 for name, mode in FILES.items()})

    def test_installs_and_removes_in_a_throwaway_root(self):
        root = tempfile.mkdtemp(prefix="zun-dpkg-root-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        admin = os.path.join(root, "var", "lib", "dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        # The throwaway root has none of the dependencies: only the package's own files are checked.
        dpkg = ["dpkg", f"--root={root}", "--force-depends", "--force-not-root",
                "--force-script-chrootless", "--log=/dev/null"]
        env = dict(os.environ, PATH=SYSTEM_PATH)
        checked(dpkg + ["-i", self.deb], env=env)
        self.assertEqual(files_below(os.path.join(root, "usr")), set(FILES))
        status = checked(["dpkg-query", f"--admindir={admin}", "-W", "-f=${Status} ${Version}",
                          "zun"]).stdout
        self.assertEqual(status, f"install ok installed {VERSION}")
        checked(dpkg + ["--purge", "zun"], env=env)
        self.assertEqual(files_below(os.path.join(root, "usr")), set())


if __name__ == "__main__":
    unittest.main()
