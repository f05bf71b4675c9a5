"""The permission flow end to end with the real sudo: a throwaway user with a known password and a
sudoers entry runs zunctl in a private mount namespace where a root-owned temporary file is
/etc/hosts. Skipped, with the reason, where that cannot run."""

import json
import os
import secrets
import shutil
import subprocess
import tempfile
import unittest

from harness import (Home, HostsFile, entry, file_mode, is_secret_free, namespaces_available,
                     public_zunctl, run)


def prerequisites():
    reason = namespaces_available()
    if reason:
        return reason
    for tool in ("sudo", "useradd", "userdel", "chpasswd", "visudo"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if not os.path.isdir("/etc/sudoers.d"):
        return "/etc/sudoers.d is missing"
    return None


SKIP = prerequisites()

CHINESE = "zh_CN.UTF-8"


def chinese_locale_missing():
    """Why sudo cannot answer in Chinese here, or None once the locale exists (made if need be)."""
    def present():
        listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        return any(name.lower().replace("-", "") == "zh_cn.utf8" for name in listed)

    if present():
        return None
    if shutil.which("localedef") is None:
        return "localedef is not installed"
    made = subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", CHINESE],
                          capture_output=True, text=True)
    if made.returncode != 0 or not present():
        return f"{CHINESE} is missing and localedef could not make it: " + made.stderr.strip()
    return None


class ThrowawayUser:
    """A user with a password and unrestricted sudo that asks for the password every time."""

    def __init__(self):
        self.name = "zune2e" + secrets.token_hex(3)
        self.password = "Zun-e2e-" + secrets.token_hex(8)
        subprocess.run(["useradd", "--no-create-home", "--shell", "/bin/sh", self.name],
                       check=True, capture_output=True)
        self.sudoers = f"/etc/sudoers.d/zun-e2e-{self.name}"
        self.write_rules("ALL")
        self.set_password(self.password)
        entry_ = subprocess.run(["id", "-u", self.name], capture_output=True, text=True, check=True)
        self.uid = int(entry_.stdout)
        self.gid = int(subprocess.run(["id", "-g", self.name], capture_output=True, text=True,
                                      check=True).stdout)

    def write_rules(self, commands):
        rules = (f"Defaults:{self.name} timestamp_timeout=0, !lecture\n"
                 f"{self.name} ALL=(ALL:ALL) {commands}\n")
        staged = tempfile.NamedTemporaryFile("w", delete=False)
        staged.write(rules)
        staged.close()
        subprocess.run(["visudo", "-cf", staged.name], check=True, capture_output=True)
        os.chmod(staged.name, 0o440)
        shutil.move(staged.name, self.sudoers)

    def allow_only(self, command):
        self.write_rules(command)

    def allow_all(self):
        self.write_rules("ALL")

    def set_password(self, password):
        subprocess.run(["chpasswd"], input=f"{self.name}:{password}\n", text=True, check=True,
                       capture_output=True)

    @property
    def identity(self):
        return (self.uid, self.gid, self.name)

    def remove(self):
        if os.path.exists(self.sudoers):
            os.remove(self.sudoers)
        subprocess.run(["userdel", "--force", self.name], capture_output=True)


@unittest.skipIf(SKIP, f"sudo tests skipped: {SKIP}")
class SudoFlowTest(unittest.TestCase):
    def setUp(self):
        self.user = ThrowawayUser()
        self.addCleanup(self.user.remove)
        self.bin_dir, self.zunctl = public_zunctl()
        self.addCleanup(shutil.rmtree, self.bin_dir, True)
        self.hosts = HostsFile("# original\n", mode=0o644)
        self.addCleanup(self.hosts.remove)
        self.home = Home(self.user.uid, self.user.gid)
        self.addCleanup(self.home.remove)
        # A sudo in front of the real one records every process's command line while it runs.
        self.spy_dir = tempfile.mkdtemp(prefix="zun-e2e-spy-")
        self.addCleanup(shutil.rmtree, self.spy_dir, True)
        os.chmod(self.spy_dir, 0o755)
        self.command_lines = os.path.join(self.home.path, "command-lines")
        spy = os.path.join(self.spy_dir, "sudo")
        with open(spy, "w") as f:
            f.write("#!/bin/sh\n"
                    "for f in /proc/[0-9]*/cmdline; do tr '\\0' ' ' < \"$f\"; echo; done "
                    f">> '{self.command_lines}' 2>/dev/null\n"
                    f"exec {shutil.which('sudo')} \"$@\"\n")
        os.chmod(spy, 0o755)
        self.path = f"{self.spy_dir}:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
        self.errors = []
        self.env = None

        probe = self.call("init_data")
        if probe.code != 0:
            self.fail(f"init_data as {self.user.name}: {probe}")
        check = subprocess.run(
            ["unshare", "-m", "--", "setpriv", f"--reuid={self.user.uid}",
             f"--regid={self.user.gid}", "--init-groups", "sudo", "-S", "-v"],
            input=self.user.password + "\n", capture_output=True, text=True)
        if check.returncode != 0:
            self.skipTest("sudo does not work for a throwaway user here: " + check.stderr.strip())

    def call(self, name, args=None):
        # Arguments travel on standard input, as a password must never be on a command line.
        result = run(self.home, "call", name, "-", hosts=self.hosts, as_user=self.user.identity,
                     zunctl=self.zunctl, path=getattr(self, "path", None),
                     env=getattr(self, "env", None), stdin=json.dumps(args or {}))
        self.errors.append(result.err)
        return result

    def stored_ids(self):
        return [e["id"] for e in json.loads(self.call("get_data_json").value)]

    def test_permission_flow(self):
        self.permission_flow()

    def test_permission_flow_for_a_user_who_reads_chinese(self):
        # sudo answers such a user in Chinese, where none of the English phrases that tell a
        # refused password occur; the command layer has it answer in English all the same.
        # LANGUAGE, which outranks the other variables for translated messages, is set as well.
        missing = chinese_locale_missing()
        if missing:
            self.skipTest(f"sudo tests skipped: {missing}")
        self.env = {"LANG": CHINESE, "LANGUAGE": "zh_CN:zh"}
        self.permission_flow()

    def test_a_file_the_user_may_not_read_is_kept_through_sudo(self):
        password = self.user.password
        os.chmod(self.hosts.path, 0o600)
        self.assertEqual(self.call("write_data_json", entry("a", "10.2.2.1 a.test")).error,
                         "Permission denied")
        self.assertFalse(os.path.exists(self.home.file("backup/hosts.original")))

        # The password command reads the file through sudo before it replaces it.
        self.assertIsNone(self.call("write_system_hosts_file_with_password_cmd",
                                    {"password": password}).value)
        self.assertEqual(self.hosts.read(), "10.2.2.1 a.test")
        self.assertEqual(file_mode(self.hosts.path), 0o600)
        self.assertEqual(self.home.read("backup/hosts.original"), "# original\n")
        self.assertEqual(file_mode(self.home.file("backup/hosts.original")), 0o600)
        self.assertEqual(os.stat(self.home.file("backup/hosts.original")).st_uid, self.user.uid)

        # A later save with the stored password finds, through sudo, what someone else added.
        with open(self.hosts.path, "a") as f:
            f.write("\n10.9.9.9 by.hand.test\n")
        self.assertIsNone(self.call("write_data_json", entry("b", "10.2.2.2 b.test")).value)
        self.assertEqual(self.hosts.read(), "10.2.2.1 a.test\n10.2.2.2 b.test")
        self.assertEqual(self.home.read("backup/hosts.original"), "# original\n")
        external = os.listdir(self.home.file("backup/external"))
        self.assertEqual(len(external), 1)
        self.assertEqual(self.home.read("backup/external/" + external[0]),
                         "10.2.2.1 a.test\n10.9.9.9 by.hand.test\n")
        history = sorted(os.listdir(self.home.file("backup/history")))
        self.assertEqual(self.home.read("backup/history/" + history[-1]), self.hosts.read())
        for directory, _, files in os.walk(self.home.file("backup")):
            for name in files:
                self.assertTrue(is_secret_free(os.path.join(directory, name), password), name)

    def store_password(self):
        """A refused save, then the password command, as the window goes through them."""
        self.assertEqual(self.call("write_data_json", entry("a", "10.3.3.1 a.test")).error,
                         "Permission denied")
        self.assertIsNone(self.call("write_system_hosts_file_with_password_cmd",
                                    {"password": self.user.password}).value)
        self.assertEqual(self.hosts.read(), "10.3.3.1 a.test")
        return self.home.read("tmp/psd")

    def sudo_runs(self):
        """How many command-line snapshots the sudo spy has taken: one per run of sudo."""
        if not os.path.exists(self.command_lines):
            return 0
        with open(self.command_lines) as f:
            return sum(1 for line in f if line.startswith("/bin/sh " + self.spy_dir))

    def test_a_password_sudo_refuses_is_forgotten(self):
        self.store_password()
        self.user.set_password("changed-" + self.user.password)
        self.assertEqual(self.call("write_data_json", entry("b", "10.3.3.2 b.test")).error,
                         "Permission denied")
        self.assertFalse(os.path.exists(self.home.file("tmp/psd")))
        self.assertIn("] 临时密码已删除\n", self.home.read("log/log.log"))
        self.assertEqual(self.hosts.read(), "10.3.3.1 a.test")

    def test_a_command_that_fails_after_sudo_took_the_password_keeps_it(self):
        stored = self.store_password()
        # sudo now takes the password but runs only one command, not the copy.
        self.user.allow_only("/usr/bin/true")
        error = self.call("write_data_json", entry("b", "10.3.3.2 b.test")).error
        self.assertTrue(error.startswith("权限验证失败: "), error)
        self.assertIn("is not allowed to execute", error)
        self.assertNotIn("mktemp", error)  # the command sudo quotes is not shown in full
        # The window opens the password dialog for this phrase alone; the password was right.
        self.assertNotIn("Permission denied", error)
        self.assertEqual(self.home.read("tmp/psd"), stored)
        self.assertEqual(self.hosts.read(), "10.3.3.1 a.test")
        # Once sudo may copy again, the kept password writes the file without asking.
        self.user.allow_all()
        self.assertIsNone(self.call("write_data_json", entry("c", "10.3.3.3 c.test")).value)
        self.assertEqual(self.hosts.read(), "10.3.3.1 a.test\n10.3.3.2 b.test\n10.3.3.3 c.test")

    def test_a_store_the_user_cannot_read_leaves_the_hosts_file_alone(self):
        password = self.user.password
        self.store_password()
        os.chmod(self.home.file("data/data.json"), 0)
        error = self.call("write_data_json", entry("b", "10.3.3.2 b.test")).error
        self.assertNotIn("Permission denied", error)
        self.assertIn("data.json", error)
        self.assertIn("os error 13", error)
        # The password command does not take a store it cannot read for an empty one.
        error = self.call("write_system_hosts_file_with_password_cmd",
                          {"password": password}).error
        self.assertTrue(error.startswith("无法读取data.json，未写入hosts文件: "), error)
        self.assertNotIn("Permission denied", error)
        self.assertEqual(self.hosts.read(), "10.3.3.1 a.test")

    def ran(self):
        """What the after-write command wrote into the file "ran" of the home."""
        with open(os.path.join(self.home.path, "ran")) as f:
            return f.read()

    def test_the_after_write_command_runs_as_the_user_never_through_sudo(self):
        config = self.call("get_config").value
        config["advanced"]["afterWriteCommand"] = 'id -u > "$HOME/ran"'
        self.assertIsNone(self.call("update_config", {"config": config}).value)
        # Written with the typed password, then with the stored one: both through sudo.
        self.store_password()
        self.assertEqual(self.ran(), f"{self.user.uid}\n")
        os.remove(os.path.join(self.home.path, "ran"))
        runs = self.sudo_runs()
        self.assertIsNone(self.call("write_data_json", entry("b", "10.3.3.2 b.test")).value)
        self.assertEqual(self.ran(), f"{self.user.uid}\n")
        # One sudo for the copy; none for the command.
        self.assertEqual(self.sudo_runs(), runs + 1)
        self.assertEqual(self.home.read("log/log.log").count("] 写入后命令已结束，退出状态: 0\n"), 2)

    def test_a_save_that_changes_nothing_needs_no_password(self):
        # No password is stored and the user may not write the file, which already holds the text.
        self.assertIsNone(self.call("write_data_json", entry("a", "# original\n")).value)
        self.assertIsNone(self.call("write_data_json",
                                    entry("b", "10.3.3.2 b.test", status="off")).value)
        self.assertEqual(self.sudo_runs(), 0)
        self.assertEqual(self.hosts.read(), "# original\n")
        self.assertEqual(self.home.read("log/log.log").count("] hosts文件内容未变化，跳过写入\n"), 2)
        # A change still needs the password.
        self.assertEqual(self.call("write_data_json", entry("b", "10.3.3.2 b.test")).error,
                         "Permission denied")

    def test_block_mode_through_sudo(self):
        begin, end = "# BEGIN ZUN MANAGED BLOCK", "# END ZUN MANAGED BLOCK"
        config = self.call("get_config").value
        config["advanced"]["writeScope"] = "block"
        self.assertIsNone(self.call("update_config", {"config": config}).value)
        self.assertEqual(self.call("write_data_json", entry("a", "10.5.5.1 a.test")).error,
                         "Permission denied")
        self.assertEqual(self.hosts.read(), "# original\n")
        self.assertIsNone(self.call("write_system_hosts_file_with_password_cmd",
                                    {"password": self.user.password}).value)
        self.assertEqual(self.hosts.read(), f"# original\n{begin}\n10.5.5.1 a.test\n{end}\n")
        self.assertEqual(os.stat(self.hosts.path).st_uid, 0)

        # Another program's lines, even in a file the user may not read, stay where they are.
        with open(self.hosts.path, "a") as f:
            f.write("10.9.9.9 vpn.test\n")
        os.chmod(self.hosts.path, 0o600)
        self.assertIsNone(self.call("write_data_json", entry("b", "10.5.5.2 b.test")).value)
        self.assertEqual(self.hosts.read(), f"# original\n{begin}\n10.5.5.1 a.test\n"
                                            f"10.5.5.2 b.test\n{end}\n10.9.9.9 vpn.test\n")
        self.assertEqual(file_mode(self.hosts.path), 0o600)
        self.assertFalse(os.path.exists(self.home.file("backup/external")))
        history = sorted(os.listdir(self.home.file("backup/history")))
        self.assertEqual(self.home.read("backup/history/" + history[-1]), self.hosts.read())
        os.chmod(self.hosts.path, 0o644)

        # Nothing to write needs no sudo; broken markers stop the write before sudo runs.
        runs = self.sudo_runs()
        self.assertIsNone(self.call("write_data_json", entry("b", "10.5.5.2 b.test")).value)
        with open(self.hosts.path, "a") as f:
            f.write(end + "\n")
        broken = self.hosts.read()
        self.assertEqual(self.call("write_data_json", entry("b", "10.5.5.3 b.test")).error,
                         "hosts文件中的 ZUN 区块标记不完整，未写入: 第 2, 5, 7 行")
        self.assertEqual(self.sudo_runs(), runs)
        self.assertEqual(self.hosts.read(), broken)

    def permission_flow(self):
        password = self.user.password
        text = "10.1.1.1 first.test\n10.1.1.2 second.test"

        # Without a stored password a save is refused with the exact signal text, yet stored.
        self.assertEqual(self.call("write_data_json", entry("a", text)).error, "Permission denied")
        self.assertEqual(self.stored_ids(), ["a"])
        self.assertEqual(self.hosts.read(), "# original\n")

        # A wrong password is refused and nothing is stored.
        self.assertEqual(self.call("write_system_hosts_file_with_password_cmd",
                                   {"password": "wrong-" + password}).error, "密码错误")
        self.assertEqual(self.home.read("tmp/psd"), "")
        self.assertEqual(self.hosts.read(), "# original\n")

        # The right one writes the file through sudo and is kept, encrypted, for the owner only.
        self.assertIsNone(self.call("write_system_hosts_file_with_password_cmd",
                                    {"password": password}).value)
        self.assertEqual(self.hosts.read(), text)
        self.assertEqual(self.home.read("tmp/hosts_temp"), text)
        self.assertNotEqual(self.home.read("tmp/psd"), "")
        self.assertEqual(file_mode(self.home.file("tmp/psd")), 0o600)
        self.assertEqual(os.stat(self.hosts.path).st_uid, 0)

        # Later saves go through sudo with the stored password.
        self.assertIsNone(self.call("write_data_json", entry("b", "10.1.1.3 third.test")).value)
        self.assertEqual(self.hosts.read(), text + "\n10.1.1.3 third.test")
        # The file as it was before the first write through sudo is kept, whatever came after.
        self.assertEqual(self.home.read("backup/hosts.original"), "# original\n")

        # Reading a file the user may not read goes through sudo too.
        os.chmod(self.hosts.path, 0o600)
        self.assertEqual(self.call("read_file").value, text + "\n10.1.1.3 third.test")
        os.chmod(self.hosts.path, 0o644)

        # Once sudo refuses the stored password, it is forgotten and the user is asked again.
        self.user.set_password("changed-" + password)
        self.assertEqual(self.call("write_data_json", entry("b", "10.1.1.4 fourth.test")).error,
                         "Permission denied")
        self.assertFalse(os.path.exists(self.home.file("tmp/psd")))
        self.assertIn("] 临时密码已删除\n", self.home.read("log/log.log"))
        self.assertEqual(self.call("write_data_json", entry("b", "10.1.1.5 fifth.test")).error,
                         "Permission denied")

        # The password never shows: not in a command line, the log, hosts_temp or an error.
        self.assertTrue(os.path.getsize(self.command_lines) > 0, "the sudo spy never ran")
        for path in (self.command_lines, self.home.file("log/log.log"),
                     self.home.file("tmp/hosts_temp")):
            self.assertTrue(is_secret_free(path, password), path)
        for error in self.errors:
            self.assertNotIn(password, error)


if __name__ == "__main__":
    unittest.main()
