"""End-to-end tests of zunctl: first start, broken stores, export, the hosts file, writers in
several processes at once."""

import json
import os
import re
import threading
import unittest

import yaml

from harness import (THROWAWAY_HOSTS_TEXT, HomeTestCase, HostsFile, Home, entry, file_mode,
                     namespaces_available, run)

NO_NAMESPACE = namespaces_available()


class FirstStartTest(HomeTestCase):
    def test_init_lays_out_the_data_directory(self):
        result = run(self.home, "call", "init_data")
        self.assertEqual((result.code, result.out, result.err), (0, "null\n", ""))
        found = sorted(os.path.relpath(os.path.join(d, n), self.home.data_dir)
                       for d, dirs, files in os.walk(self.home.data_dir) for n in dirs + files)
        self.assertEqual(found, ["config", "config/config.json", "data", "data/data.json", "log",
                                 "log/log.log", "tmp", "tmp/hosts_temp", "tmp/psd"])
        self.assertEqual(run(self.home, "call", "get_config").out,
                         '{"theme":{"language":"zh-CN","theme":"system","themeColor":"#667eea"},'
                         '"advanced":{"removeDuplicates":false,"hostPath":"/etc/hosts",'
                         f'"dataPath":"{self.home.data_dir}","exportType":"default"}}}}\n')
        self.assertEqual(run(self.home, "call", "get_data_json").out, '"[]"\n')
        self.assertEqual(self.home.read("config/config.json"),
                         run(self.home, "call", "get_config").out[:-1])

    def test_get_config_before_init_fails_with_the_system_text(self):
        self.assertEqual(run(self.home, "call", "get_config").error,
                         "No such file or directory (os error 2)")


class BrokenStoresTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        run(self.home, "call", "init_data").value

    def test_broken_config_is_reported_kept_and_repaired_by_reset(self):
        self.home.write("config/config.json", '{"theme":{"language":"zh-CN"}')
        self.assertRegex(run(self.home, "call", "get_config").error,
                         r"^missing field `theme` at line 1 column \d+$|"
                         r"^missing field `theme(Color)?` at line 1 column \d+$")
        run(self.home, "call", "init_data").value
        self.assertEqual(self.home.read("config/config.json"), '{"theme":{"language":"zh-CN"}')
        self.assertIsNone(run(self.home, "call", "reset_config").value)
        self.assertEqual(run(self.home, "call", "get_config").value["theme"]["theme"], "system")

    def test_update_config_refuses_a_string_for_the_boolean(self):
        config = run(self.home, "call", "get_config").value
        before = self.home.read("config/config.json")
        config["advanced"]["removeDuplicates"] = "true"
        error = run(self.home, "call", "update_config", {"config": config}).error
        self.assertIn("update_config", error)
        self.assertIn("expected a boolean", error)
        self.assertEqual(self.home.read("config/config.json"), before)

    def test_update_config_refuses_a_member_given_twice(self):
        before = self.home.read("config/config.json")
        text = ('{"config":{"theme":{"language":"en-US","language":"zh-CN","theme":"dark",'
                '"themeColor":"#000000"},"advanced":{"removeDuplicates":false,'
                '"hostPath":"/etc/hosts","dataPath":"/d","exportType":"json"}}}')
        for args, stdin in ((text, None), ("-", text)):
            self.assertEqual(run(self.home, "call", "update_config", args, stdin=stdin).error,
                             "invalid args `config` for command `update_config`: "
                             "duplicate field `language`")
        self.assertEqual(self.home.read("config/config.json"), before)

    def test_config_faults_name_their_position(self):
        # A syntax fault names the faulty character, counting columns from 1; a missing field the
        # object's last character.
        for text, error in (("x", "expected value at line 1 column 1"),
                            ("{x", "key must be a string at line 1 column 2"),
                            ('{"a":1,}', "trailing comma at line 1 column 8"),
                            ("{\n  x", "key must be a string at line 2 column 3"),
                            ("{}", "missing field `theme` at line 1 column 2")):
            with self.subTest(text=text):
                self.home.write("config/config.json", text)
                self.assertEqual(run(self.home, "call", "get_config").error, error)

    def test_data_json_starting_with_a_zero_width_space(self):
        # Not white space, so not trimmed; named whole, so the error stays UTF-8 (the harness
        # decodes standard error strictly).
        self.home.write("data/data.json", "\u200b[]")
        self.assertEqual(run(self.home, "call", "get_data_json").error,
                         "解析JSON失败: parse error at line 1, column 1: "
                         "unexpected character '\u200b' (U+200B)")

    def test_data_json_holding_an_object(self):
        self.home.write("data/data.json", "{}")
        self.assertEqual(run(self.home, "call", "get_data_json").value, "{}")
        self.assertEqual(run(self.home, "call", "delete_data_json_cmd", {"id": "x"}).error,
                         "data.json 不是有效的数组格式")

    def test_a_store_that_cannot_be_read_is_named_with_why(self):
        path = self.home.file("data/data.json")
        self.assertIsNone(run(self.home, "call", "check_data_json").value)
        self.home.write("data/data.json", "[{")
        report = run(self.home, "call", "check_data_json").value
        self.assertEqual(report["path"], path)
        self.assertTrue(report["error"].startswith("解析JSON失败: "), report)
        # Without the right to read it: the system's reason, as the user who runs the program.
        nobody = (65534, 65534, "nobody")
        home = Home(65534, 65534)
        self.addCleanup(home.remove)
        run(home, "call", "init_data", as_user=nobody).value
        home.write("data/data.json", "[]")
        os.chmod(home.file("data/data.json"), 0)
        self.assertEqual(run(home, "call", "get_data_json", as_user=nobody).value, "[]")
        self.assertEqual(run(home, "call", "check_data_json", as_user=nobody).value,
                         {"path": home.file("data/data.json"),
                          "error": "Permission denied (os error 13)"})

    def test_data_json_with_a_byte_order_mark(self):
        self.home.write("data/data.json", "\ufeff[]", mode="w")
        self.assertTrue(run(self.home, "call", "get_data_json").error.startswith("解析JSON失败: "))


class UsageTest(HomeTestCase):
    def test_usage_mistakes_exit_with_two(self):
        for args in ([], ["call"], ["call", "get_config", "[1]"], ["call", "get_config", "{"],
                     ["frob"]):
            result = run(self.home, *args)
            self.assertEqual(result.code, 2, args)
            self.assertIn("Usage: zunctl call NAME [JSON_ARGS]", result.err)
            self.assertEqual(result.out, "")

    def test_arguments_nested_too_deep_are_refused_without_a_crash(self):
        deep = '{"data":' + "[" * 200000 + "]" * 200000 + "}"
        result = run(self.home, "call", "write_data_json", "-", stdin=deep)
        self.assertEqual(result.code, 2, result)
        self.assertIn("nesting deeper than 1000 levels", result.err)
        self.assertEqual(result.out, "")

    def test_help_lists_the_commands(self):
        result = run(self.home, "--help")
        self.assertEqual(result.code, 0)
        for name in ("read_file", "init_data", "write_system_hosts_file_with_password_cmd",
                     "export_config_data"):
            self.assertIn(f"  {name}\n", result.out)

    def test_version(self):
        result = run(self.home, "--version")
        self.assertEqual((result.code, result.out, result.err), (0, "zunctl 1.0.0\n", ""))

    def test_readme_names_every_command(self):
        # The help lists the registry; the README's list is written by hand.
        listed = [line[2:] for line in run(self.home, "--help").out.split("\n")
                  if line.startswith("  ") and not line.startswith("   ")]
        self.assertIn("update_config", listed)
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        paragraph = text[text.index("\nCommands: "):].split("\n\n")[0]
        named = set(re.findall(r"`([a-z_]+)`", paragraph))
        self.assertEqual([name for name in listed if name not in named], [])

    def test_unknown_command_fails(self):
        result = run(self.home, "call", "no_such_command")
        self.assertEqual(result.code, 1)
        self.assertIn("no_such_command", result.err)


TRICKY = ["on", "off", "yes", "no", "true", "null", "~", "", "1.0", "0x10", " leading",
          "a: b", "#667eea", "中文", "C:\\Windows", "x\r\ny", "127.0.0.1 a\n::1 b\n"]


class ExportTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        run(self.home, "call", "init_data").value
        entries = [{"id": f"id-{i}", "name": text, "content": text, "status": text}
                   for i, text in enumerate(TRICKY)]
        self.home.write("data/data.json", json.dumps(entries))
        self.entries = entries

    def export(self, kind):
        target = os.path.join(self.home.path, f"export.{kind}")
        self.assertIsNone(run(self.home, "call", "export_config_data",
                              {"filePath": target, "exportType": kind}).value)
        with open(target, encoding="utf-8", newline="") as f:
            return f.read()

    def check_record(self, record):
        self.assertEqual(list(record), ["config", "data", "exportTime", "version"])
        self.assertEqual(record["data"], self.entries)
        self.assertEqual(record["version"], "1.0.0")
        self.assertRegex(record["exportTime"], r"^\d+$")
        self.assertEqual(record["config"], {
            "advanced": {"dataPath": self.home.data_dir, "exportType": "default",
                         "hostPath": "/etc/hosts", "removeDuplicates": False},
            "theme": {"language": "zh-CN", "theme": "system", "themeColor": "#667eea"}})

    def test_json(self):
        text = self.export("json")
        record = json.loads(text)
        self.check_record(record)
        self.assertEqual(text, json.dumps(record, indent=2, ensure_ascii=False))

    def test_yaml_reads_back_with_a_yaml_1_1_reader(self):
        # PyYAML follows YAML 1.1, where on, yes, ~ and 0x10 are not strings unless quoted.
        self.check_record(yaml.safe_load(self.export("yaml")))

    def test_report(self):
        lines = self.export("default").split("\n")
        self.assertEqual(lines[0], "=== ZUN 配置和数据导出 ===")
        self.assertEqual(lines[14], f"  数据路径: {self.home.data_dir}")
        self.assertEqual(lines[18], f"共 {len(TRICKY)} 个配置项")
        self.assertEqual(lines[-2:], ["=== 导出结束 ===", ""])
        # A carriage return before a line feed goes with it; one elsewhere stays in its line.
        content = lines.index("    x")
        self.assertEqual(lines[content - 1:content + 2], ["  内容:", "    x", "    y"])

    def test_unsupported_form_writes_nothing(self):
        target = os.path.join(self.home.path, "export.yml")
        self.assertEqual(run(self.home, "call", "export_config_data",
                             {"filePath": target, "exportType": "yml"}).error,
                         "不支持的导出格式: yml")
        self.assertFalse(os.path.exists(target))


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class HostsFileTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("# original\n")
        self.addCleanup(self.hosts.remove)
        run(self.home, "call", "init_data").value

    def call(self, *args, **kwargs):
        return run(self.home, "call", *args, hosts=self.hosts, **kwargs)

    def test_entry_changes_rewrite_the_hosts_file(self):
        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.1 a.test\n")).value)
        self.assertIsNone(self.call("write_data_json", entry("b", "10.0.0.2 b.test", "off")).value)
        self.assertIsNone(self.call("write_data_json", entry("c", "10.0.0.3 c.test")).value)
        self.assertEqual(self.hosts.read(), "10.0.0.1 a.test\n\n10.0.0.3 c.test")
        self.assertEqual(self.call("read_file").value, "10.0.0.1 a.test\n\n10.0.0.3 c.test")
        self.assertIsNone(self.call("delete_data_json_cmd", {"id": "a"}).value)
        self.assertEqual(self.hosts.read(), "10.0.0.3 c.test")
        self.assertEqual(self.call("delete_data_json_cmd", {"id": "a"}).error,
                         "未找到ID为 a 的数据")
        log = self.home.read("log/log.log")
        self.assertEqual(log.count("] 系统hosts文件写入成功\n"), 4)

    def test_a_call_without_a_stand_in_gets_a_throwaway_one(self):
        # Never the machine's own file, which a write would replace as root.
        self.assertEqual(run(self.home, "call", "read_file").value, THROWAWAY_HOSTS_TEXT)

    def test_a_home_that_cannot_be_written_is_named(self):
        # The home belongs to root: its user can lay out nothing, and a save says where it failed.
        nobody = (65534, 65534, "nobody")
        home = Home()
        self.addCleanup(home.remove)
        os.chmod(home.path, 0o755)
        run(home, "call", "init_data", as_user=nobody)
        result = run(home, "call", "write_data_json", entry("a", "10.0.0.1 a.test"),
                     hosts=self.hosts, as_user=nobody)
        self.assertEqual(result.error, "No such file or directory (os error 2) - 路径: "
                         + home.file("data/data.json"))
        self.assertEqual(self.hosts.read(), "# original\n")

    def test_without_rights_or_password_the_answer_is_permission_denied(self):
        nobody = (65534, 65534, "nobody")
        home = Home(65534, 65534)
        self.addCleanup(home.remove)
        run(home, "call", "init_data", as_user=nobody).value
        result = run(home, "call", "write_data_json", entry("a", "10.0.0.1 a.test"),
                     hosts=self.hosts, as_user=nobody)
        self.assertEqual(result.error, "Permission denied")
        self.assertEqual(self.hosts.read(), "# original\n")
        stored = json.loads(run(home, "call", "get_data_json", as_user=nobody).value)
        self.assertEqual([e["id"] for e in stored], ["a"])
        # Reading needs no rights beyond the file's own.
        self.assertEqual(run(home, "call", "read_file", hosts=self.hosts, as_user=nobody).value,
                         "# original\n")


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class BackupsTest(HomeTestCase):
    ORIGINAL = b"# original\r\n127.0.0.1 localhost\n# \xff\n"

    def setUp(self):
        super().setUp()
        self.hosts = HostsFile()
        self.addCleanup(self.hosts.remove)
        with open(self.hosts.path, "wb") as f:
            f.write(self.ORIGINAL)
        run(self.home, "call", "init_data").value

    def call(self, *args):
        return run(self.home, "call", *args, hosts=self.hosts)

    def test_the_original_and_changes_made_by_others_are_kept(self):
        self.assertEqual(self.call("list_backups").value, [])
        self.assertFalse(os.path.exists(self.home.file("backup")))

        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.1 a.test")).value)
        self.assertEqual(self.home.read("backup/hosts.original", "rb"), self.ORIGINAL)
        self.assertEqual(file_mode(self.home.file("backup/hosts.original")), 0o600)
        self.assertIsNone(self.call("write_data_json", entry("b", "10.0.0.2 b.test")).value)
        self.assertFalse(os.path.exists(self.home.file("backup/external")))

        with open(self.hosts.path, "a") as f:
            f.write("\n10.9.9.9 by.hand.test\n")
        changed = self.hosts.read()
        self.assertIsNone(self.call("write_data_json", entry("c", "10.0.0.3 c.test")).value)
        self.assertEqual(self.hosts.read(), "10.0.0.1 a.test\n10.0.0.2 b.test\n10.0.0.3 c.test")
        self.assertEqual(self.home.read("backup/hosts.original", "rb"), self.ORIGINAL)

        listed = self.call("list_backups").value
        names = [kept["name"] for kept in listed]
        external = [n for n in names if n.startswith("external/")]
        self.assertEqual(len(external), 1, listed)
        self.assertEqual(names[-1], "hosts.original")
        for kept in listed:
            self.assertRegex(kept["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertEqual(kept["size"], os.path.getsize(self.home.file("backup/" + kept["name"])))
        self.assertEqual(self.call("read_backup", {"name": external[0]}).value, changed)
        self.assertEqual(self.call("read_backup", {"name": names[0]}).value, self.hosts.read())
        self.assertEqual(self.call("read_backup", {"name": "../data/data.json"}).error,
                         "无效的备份名称: ../data/data.json")
        # Keeping backups tells nothing in the log.
        self.assertNotIn("备份", self.home.read("log/log.log"))


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class ConcurrentWritersTest(HomeTestCase):
    """Many zunctl processes change the store at once; the store's lock makes them take turns.
    ZUN_RACE_WORKERS and ZUN_RACE_ENTRIES make the run larger by hand."""

    WORKERS = int(os.environ.get("ZUN_RACE_WORKERS", "10"))
    ENTRIES = int(os.environ.get("ZUN_RACE_ENTRIES", "20"))

    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("# original\n")
        self.addCleanup(self.hosts.remove)
        run(self.home, "call", "init_data").value

    def worker(self, number, start, expected, problems, writes):
        """One process after another, starting with all the other workers."""
        start.wait()

        def call(*args):
            result = run(self.home, "call", *args, hosts=self.hosts)
            if result.code != 0:
                problems.append(f"{args}: {result}")
            else:
                writes.append(args[0])
            return result.code == 0

        try:
            self.changes(number, call, expected)
        except Exception as error:  # the test thread reports it; a worker thread would drop it
            problems.append(f"worker {number}: {error!r}")

    def changes(self, number, call, expected):
        """Adds its entries, now and then rewrites the one before and deletes an older one;
        records what every answered success leaves in the store."""
        for i in range(self.ENTRIES):
            entry_id = f"w{number}-{i}"
            added = entry(entry_id, f"10.{number}.{i // 250}.{i % 250 + 1} {entry_id}.test",
                          "off" if i % 7 == 6 else "on")
            if call("write_data_json", added):
                expected[entry_id] = added["data"]
            if i % 5 == 4:
                earlier = f"w{number}-{i - 1}"
                changed = entry(earlier, f"10.{number}.250.{i % 250 + 1} {earlier}.changed")
                if call("write_data_json", changed):
                    expected[earlier] = changed["data"]
            if i % 4 == 3:
                older = f"w{number}-{i - 2}"
                if call("delete_data_json_cmd", {"id": older}):
                    expected.pop(older, None)

    def test_every_answered_change_is_kept_and_the_hosts_file_follows_the_store(self):
        start = threading.Barrier(self.WORKERS)
        expected, problems, writes = {}, [], []
        workers = [threading.Thread(target=self.worker,
                                    args=(n, start, expected, problems, writes))
                   for n in range(self.WORKERS)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()

        self.assertEqual(problems, [])
        stored = json.loads(run(self.home, "call", "get_data_json").value)
        self.assertEqual(len(stored), len(expected))
        self.assertEqual({e["id"]: e for e in stored}, expected)
        self.assertEqual(self.hosts.read(),
                         "\n".join(e["content"] for e in stored if e["status"] == "on"))
        # One hosts rewrite per answered change, and the lock left no file behind.
        self.assertEqual(self.home.read("log/log.log").count("] 系统hosts文件写入成功\n"),
                         len(writes))
        found = sorted(os.path.relpath(os.path.join(d, n), self.home.data_dir)
                       for d, dirs, files in os.walk(self.home.data_dir) for n in dirs + files)
        kept = [name for name in found if name.startswith("backup")]
        self.assertEqual([name for name in found if name not in kept],
                         ["config", "config/config.json", "data", "data/data.json", "log",
                          "log/log.log", "tmp", "tmp/hosts_temp", "tmp/psd"])
        # Beside the original, only the texts written, each a whole version: no process found a
        # change it had not made itself, and no unfinished backup is left over.
        versions = [name for name in kept if name.startswith("backup/history/")]
        self.assertEqual([name for name in kept if name not in versions],
                         ["backup", "backup/history", "backup/hosts.original"])
        self.assertEqual(self.home.read("backup/hosts.original"), "# original\n")
        self.assertTrue(versions)
        for name in versions:
            self.assertRegex(name, r"^backup/history/hosts-\d{8}T\d{6}Z$")
        self.assertEqual(self.home.read(versions[-1]), self.hosts.read())


if __name__ == "__main__":
    unittest.main()
