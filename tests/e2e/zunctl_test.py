"""End-to-end tests of zunctl: first start, broken stores, export, the hosts file, writers in
several processes at once."""

import http.server
import json
import os
import re
import signal
import stat
import threading
import time
import unittest

import yaml

from harness import (THROWAWAY_HOSTS_TEXT, HomeTestCase, HostsFile, Home, entry, file_mode,
                     namespaces_available, run, start)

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
        for args in ([], ["call"], ["frob"]):
            result = run(self.home, *args)
            self.assertEqual(result.code, 2, args)
            self.assertIn("Usage: zunctl call NAME [JSON_ARGS]", result.err)
            self.assertEqual(result.out, "")

    def test_arguments_that_are_not_a_json_object_are_told_in_one_line(self):
        for text, line in (
                ("{", "zunctl: JSON_ARGS is not valid JSON: parse error at line 1, column 2: "),
                ('{"a":\n tru}', "zunctl: JSON_ARGS is not valid JSON: parse error at line 2, "),
                ("[1]", "zunctl: JSON_ARGS must be a JSON object")):
            for args in (["call", "get_config", text], ["call", "get_config", "-"]):
                result = run(self.home, *args, stdin=text)
                self.assertEqual((result.code, result.out), (2, ""), (args, result))
                self.assertTrue(result.err.startswith(line), result.err)
                self.assertEqual(result.err.count("\n"), 1, result.err)
                self.assertTrue(result.err.endswith("\n"))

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

    @unittest.skipUnless(os.path.exists("/dev/full"), "this system has no /dev/full")
    def test_an_answer_that_cannot_be_written_fails(self):
        run(self.home, "call", "init_data").value
        result = run(self.home, "call", "get_data_json", stdout="/dev/full")
        self.assertEqual(result.error, "zunctl: could not write the answer to standard output: "
                                       "No space left on device (os error 28)")

    def test_the_manual_names_every_command(self):
        # The help lists the registry; the manual's list is written by hand.
        listed = [line[2:] for line in run(self.home, "--help").out.split("\n")
                  if line.startswith("  ") and not line.startswith("   ")]
        self.assertIn("update_config", listed)
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "manual.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        paragraph = text[text.index("\nCommands: "):].split("\n\n")[0]
        named = set(re.findall(r"`([a-z_]+)`", paragraph))
        self.assertEqual([name for name in listed if name not in named], [])

    def test_man_page_names_every_command(self):
        # The help lists the registry; the man page's list is written by hand.
        listed = [line[2:] for line in run(self.home, "--help").out.split("\n")
                  if line.startswith("  ") and not line.startswith("   ")]
        self.assertIn("update_config", listed)
        page = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                            "linux", "zunctl.1.in")
        with open(page, encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("\n.SH COMMANDS\n"):].split("\n.SH ", 2)[1]
        bold = "\n".join(line for line in section.split("\n") if line.startswith((".B ", ".BR ")))
        named = set(re.findall(r"\b[a-z][a-z_]*\b", bold))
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


    def test_the_programs_own_files_are_refused_and_left_as_they_were(self):
        run(self.home, "call", "write_data_json", entry("kept", "# kept")).value
        outside = os.path.join(self.home.path, "outside")
        os.mkdir(outside)
        links = {"to-store": self.home.file("data/data.json"), "to-folder": self.home.data_dir,
                 "dangling": self.home.file("log/not-yet.txt")}
        for name, target in links.items():
            os.symlink(target, os.path.join(outside, name))
        os.link(self.home.file("config/config.json"), os.path.join(outside, "hard-link"))
        targets = [self.home.file(name) for name in ("data/data.json", "config/config.json",
                                                     "tmp/psd", "log/log.log", "not-yet.txt",
                                                     "data")]
        targets += [self.home.data_dir, os.path.join(self.home.data_dir, "..", ".zun", "x")]
        targets += [os.path.join(outside, name) for name in ("to-store", "dangling",
                                                             "hard-link", "to-folder/tmp/new")]

        def snapshot():
            found = {}
            for folder, dirs, files in os.walk(self.home.path):
                for name in files + dirs:
                    path = os.path.join(folder, name)
                    if os.path.islink(path):
                        found[path] = os.readlink(path)
                    elif os.path.isfile(path):
                        with open(path, "rb") as f:
                            found[path] = f.read()
            return found

        before = snapshot()
        for target in targets:
            for kind in ("json", "default"):
                result = run(self.home, "call", "export_config_data",
                             {"filePath": target, "exportType": kind})
                self.assertEqual(result.code, 1, (target, result))
                self.assertTrue(result.err.startswith(f"不能导出到ZUN自己的文件: {target}"),
                                result.err)
                self.assertEqual(result.err.count("\n"), 1, result.err)
        self.assertEqual(snapshot(), before)
        self.assertEqual(json.loads(run(self.home, "call", "get_data_json").value)[-1]["id"],
                         "kept")
        # Beside the data directory, with a name that begins the same, is not inside it.
        beside = self.home.data_dir + "-export.json"
        self.assertIsNone(run(self.home, "call", "export_config_data",
                              {"filePath": beside, "exportType": "json"}).value)
        self.assertTrue(os.path.exists(beside))


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class ImportTest(HomeTestCase):
    """An export from one home, imported into another, gives the same entries."""

    ENTRIES = [{"id": f"id-{i}", "name": text, "content": text, "status": "off"}
               for i, text in enumerate(TRICKY)] + [
        {"id": "g1", "name": "staging", "content": "10.0.0.2 api", "status": "on",
         "group": "env"},
        {"id": "g2", "name": "production", "content": "10.0.0.1 api", "status": "off",
         "group": "env", "note": {"owner": "ops", "tags": ["a", 1, True, None]}},
        {"id": "r1", "name": "ads", "content": "0.0.0.0 ads.example\n", "status": "on",
         "url": "https://lists.example/hosts", "refreshSeconds": 3600,
         "lastRefresh": "2026-12-16T12:48:06Z", "lastError": "", "etag": "\"v1\"",
         "lastModified": "Wed, 16 Dec 2026 12:48:06 GMT"}]

    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("# original\n")
        self.addCleanup(self.hosts.remove)
        run(self.home, "call", "init_data").value
        self.home.write("data/data.json", json.dumps(self.ENTRIES))
        self.other = Home()
        self.addCleanup(self.other.remove)
        run(self.other, "call", "init_data").value

    def call(self, home, *args):
        return run(home, "call", *args, hosts=self.hosts)

    def export(self, kind):
        target = os.path.join(self.home.path, f"export.{kind}")
        self.assertIsNone(self.call(self.home, "export_config_data",
                                    {"filePath": target, "exportType": kind}).value)
        return target

    def stored(self, home):
        return json.loads(self.call(home, "get_data_json").value)

    def test_an_export_brought_into_another_home(self):
        for kind in ("json", "yaml"):
            with self.subTest(kind):
                self.other.write("data/data.json", "[]")
                path = self.export(kind)
                preview = self.call(self.other, "import_entries",
                                    {"filePath": path, "mode": "append", "dryRun": True}).value
                self.assertEqual(self.other.read("data/data.json"), "[]")
                answer = self.call(self.other, "import_entries",
                                   {"filePath": path, "mode": "append"}).value
                self.assertEqual(answer, preview)
                self.assertEqual(answer["added"], [e["id"] for e in self.ENTRIES])
                # Every member and the order come back; added entries are switched off.
                self.assertEqual(self.stored(self.other),
                                 [dict(e, status="off") for e in self.ENTRIES])
                self.assertEqual(self.hosts.read(), "")

    def test_replace_brings_the_texts_back_and_keeps_the_switches(self):
        path = self.export("yaml")
        changed = [dict(e, content="changed", note="dropped") for e in self.ENTRIES]
        self.home.write("data/data.json", json.dumps(changed))
        answer = self.call(self.home, "import_entries", {"filePath": path, "mode": "replace"})
        self.assertEqual(answer.value["replaced"], [e["id"] for e in self.ENTRIES])
        self.assertEqual(self.stored(self.home), self.ENTRIES)
        self.assertEqual(self.hosts.read(), "10.0.0.2 api\n0.0.0.0 ads.example\n")
        self.assertEqual(self.home.read("log/log.log").count("系统hosts文件写入成功"), 1)

    def test_a_hosts_file_and_the_refusals(self):
        hosts_file = os.path.join(self.home.path, "office.txt")
        with open(hosts_file, "w") as f:
            f.write("10.0.0.9 intranet\n")
        answer = self.call(self.other, "import_entries", {"filePath": hosts_file}).value
        self.assertEqual([e["action"] for e in answer["entries"]], ["add"])
        stored = self.stored(self.other)
        self.assertEqual([(e["name"], e["content"], e["status"]) for e in stored],
                         [("office", "10.0.0.9 intranet\n", "off")])
        self.assertRegex(stored[0]["id"],
                         r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
        before = self.other.read("data/data.json")
        fifo = os.path.join(self.home.path, "pipe")
        os.mkfifo(fifo)
        settings = os.path.join(self.home.path, "settings.json")
        with open(settings, "w") as f:
            json.dump({"config": {"theme": {"theme": "dark"}}}, f)
        for path, error in ((self.home.path, "导入的路径是目录: " + self.home.path),
                            (fifo, "导入的路径不是普通文件: " + fifo),
                            (settings, "导入文件只有设置，没有条目")):
            with self.subTest(path):
                self.assertEqual(self.call(self.other, "import_entries",
                                           {"filePath": path}).error, error)
        self.assertEqual(self.other.read("data/data.json"), before)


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

    def test_preview_shows_the_next_write_without_making_it(self):
        self.assertIsNone(self.call("write_data_json", entry("a", "# a\n10.0.0.1 a.test")).value)
        self.assertIsNone(self.call("write_data_json", entry("b", "10.0.0.2 a.test")).value)
        # The file changed behind ZUN's back; the preview tells how the next write changes it.
        with open(self.hosts.path, "w") as f:
            f.write("# a\n10.0.0.1 a.test\n127.0.0.1 localhost\n")
        host_conf = os.path.join(self.home.path, "host.conf")
        with open(host_conf, "w") as f:
            f.write("multi off\n")
        answer = run(self.home, "call", "preview_hosts", hosts=self.hosts,
                     binds={"/etc/host.conf": host_conf}).value
        self.assertEqual(answer["text"], "# a\n10.0.0.1 a.test\n10.0.0.2 a.test")
        self.assertEqual([(s["first"], s["count"], s["entry"]) for s in answer["spans"]],
                         [(1, 2, "a"), (3, 1, "b")])
        self.assertEqual(answer["idle"], [
            {"line": 1, "reason": "comment"},
            {"line": 3, "reason": "shadowed", "winnerLine": 2, "entry": "a", "entryName": "a"}])
        self.assertEqual(answer["diff"]["added"], 1)
        self.assertEqual(answer["diff"]["removed"], 1)
        self.assertEqual(answer["diff"]["changes"],
                         [{"op": "-", "line": 3, "text": "127.0.0.1 localhost"},
                          {"op": "+", "line": 3, "text": "10.0.0.2 a.test"}])
        self.assertEqual(self.hosts.read(), "# a\n10.0.0.1 a.test\n127.0.0.1 localhost\n")

    def ran(self):
        """What the after-write command wrote into the file "ran" of the home."""
        with open(os.path.join(self.home.path, "ran")) as f:
            return f.read()

    def test_after_write_command_runs_and_zunctl_waits_for_it(self):
        config = self.call("get_config").value
        config["advanced"]["afterWriteCommand"] = \
            'sleep 0.3; echo done > "$HOME/ran"; echo "flushed, 1 entry" >&2; exit 4'
        self.assertIsNone(self.call("update_config", {"config": config}).value)
        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.1 a.test")).value)
        # zunctl answered and then waited for the command before it exited.
        self.assertEqual(self.ran(), "done\n")
        self.assertIn("] 写入后命令已结束，退出状态: 4，错误输出: flushed, 1 entry\n",
                      self.home.read("log/log.log"))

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


class ListServer:
    """An HTTP server on 127.0.0.1 at a port the system picks, serving one hosts list with an
    ETag and answering 304 when the client already has it."""

    LIST = "# team\r\n10.1.0.1 build.test\r\n"

    def __init__(self):
        outer = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests += 1
                if self.headers.get("If-None-Match") == '"v1"':
                    self.send_response(304)
                    self.end_headers()
                    return
                body = ListServer.LIST.encode()
                self.send_response(200)
                self.send_header("ETag", '"v1"')
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/list.txt"
        self.thread = threading.Thread(target=self.server.serve_forever)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class RemoteEntriesTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("# original\n")
        self.addCleanup(self.hosts.remove)
        self.server = ListServer()
        self.addCleanup(self.server.stop)

    def remote(self, home=None, **run_args):
        data = entry("team", "", "on")
        data["data"].update({"url": self.server.url, "refreshSeconds": 3600, "owner": "ops"})
        return run(home or self.home, "call", "write_data_json", data, hosts=self.hosts,
                   **run_args)

    def test_refresh_from_the_command_line(self):
        run(self.home, "call", "init_data").value
        self.assertIsNone(self.remote().value)
        refresh = ["call", "refresh_remote"]
        self.assertEqual(run(self.home, *refresh, hosts=self.hosts).value,
                         [{"id": "team", "outcome": "updated"}])
        self.assertEqual(self.hosts.read(), "# team\n10.1.0.1 build.test\n")
        stored = json.loads(run(self.home, "call", "get_data_json").value)[0]
        self.assertEqual((stored["etag"], stored["lastError"], stored["owner"]), ('"v1"', "", "ops"))
        self.assertRegex(stored["lastRefresh"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        # Not due again for an hour; asked for, the server answers "not modified".
        self.assertEqual(run(self.home, *refresh, hosts=self.hosts).value, [])
        self.assertEqual(run(self.home, *refresh, {"id": "team", "force": True},
                             hosts=self.hosts).value,
                         [{"id": "team", "outcome": "unchanged"}])
        self.assertEqual(self.server.requests, 2)

    def test_without_rights_the_new_text_waits(self):
        nobody = (65534, 65534, "nobody")
        home = Home(65534, 65534)
        self.addCleanup(home.remove)
        run(home, "call", "init_data", as_user=nobody).value
        self.assertEqual(self.remote(home, as_user=nobody).error, "Permission denied")
        answer = run(home, "call", "refresh_remote", hosts=self.hosts, as_user=nobody).value
        self.assertEqual(answer, [{"id": "team", "outcome": "updated",
                                   "hostsError": "Permission denied"}])
        self.assertEqual(self.hosts.read(), "# original\n")
        stored = json.loads(run(home, "call", "get_data_json", as_user=nobody).value)[0]
        self.assertEqual(stored["content"], "# team\n10.1.0.1 build.test\n")


class SpecialFilesTest(HomeTestCase):
    """FIFOs where a file is read: refused at once, never waited on."""

    FIFO = "不是普通文件，而是命名管道(FIFO)"

    def test_a_data_json_that_is_a_fifo_makes_every_command_answer_an_error(self):
        run(self.home, "call", "init_data").value
        store = self.home.file("data/data.json")
        if os.path.exists(store):
            os.remove(store)
        os.mkfifo(store)
        export = {"filePath": os.path.join(self.home.path, "out.json"), "exportType": "json"}
        for args in (["call", "get_data_json"], ["call", "write_data_json", entry("a", "# a")],
                     ["call", "switch_entry", {"id": "a", "status": "on"}],
                     ["call", "delete_data_json_cmd", {"id": "a"}],
                     ["call", "refresh_remote"], ["call", "export_config_data", export],
                     ["list"], ["on", "a"]):
            result = run(self.home, *args)
            self.assertEqual(result.code, 1, (args, result))
            self.assertIn(self.FIFO, result.err, args)
            self.assertIn(store, result.err, args)
        self.assertIn(self.FIFO, run(self.home, "call", "check_data_json").value["error"])
        self.assertTrue(stat.S_ISFIFO(os.stat(store).st_mode))
        self.assertFalse(os.path.exists(export["filePath"]))

    def test_a_file_url_naming_a_fifo_is_refused_at_once(self):
        run(self.home, "call", "init_data").value
        fifo = os.path.join(self.home.path, "list")
        os.mkfifo(fifo)
        data = entry("team", "# old", "off")
        data["data"]["url"] = "file://" + fifo
        run(self.home, "call", "write_data_json", data).value
        answer = run(self.home, "call", "refresh_remote").value
        self.assertEqual(answer, [{"id": "team", "outcome": "failed",
                                   "error": f"获取 file://{fifo} 失败: {self.FIFO}"}])
        stored = json.loads(run(self.home, "call", "get_data_json").value)[0]
        self.assertEqual((stored["content"], stored["lastError"]), ("# old", answer[0]["error"]))


class SwitchByNameTest(HomeTestCase):
    """zunctl list, on and off: entries found by name or id, switched as the window does."""

    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("")
        self.addCleanup(self.hosts.remove)
        run(self.home, "call", "init_data").value
        for data in ({"id": "s1", "name": "staging", "content": "10.0.0.2 api", "status": "on",
                      "group": "env"},
                     {"id": "p1", "name": "production", "content": "10.0.0.1 api",
                      "status": "off", "group": "env", "note": "kept"},
                     {"id": "t1", "name": "twin", "content": "# one", "status": "off"},
                     {"id": "t2", "name": "twin", "content": "# two", "status": "off"}):
            run(self.home, "call", "write_data_json", {"data": data}, hosts=self.hosts).value

    def zunctl(self, *args):
        return run(self.home, *args, hosts=self.hosts)

    def test_list_prints_status_name_group_and_id(self):
        result = self.zunctl("list")
        self.assertEqual((result.code, result.err), (0, ""))
        self.assertEqual(result.out, "on\tstaging\tenv\ts1\noff\tproduction\tenv\tp1\n"
                                     "off\ttwin\t\tt1\noff\ttwin\t\tt2\n")

    def test_on_by_name_switches_the_group_in_one_save(self):
        writes_before = self.home.read("log/log.log").count("系统hosts文件写入成功")
        result = self.zunctl("on", "production")
        self.assertEqual((result.code, result.out, result.err), (0, "", ""))
        self.assertEqual(self.hosts.read(), "10.0.0.1 api")
        stored = json.loads(self.zunctl("call", "get_data_json").value)
        self.assertEqual([e["status"] for e in stored], ["off", "on", "off", "off"])
        self.assertEqual(stored[1]["note"], "kept")
        self.assertEqual(self.home.read("log/log.log").count("系统hosts文件写入成功"),
                         writes_before + 1)
        self.assertEqual(self.zunctl("off", "p1").code, 0)  # by id
        self.assertEqual(self.hosts.read(), "")

    def test_list_writes_one_line_per_entry_whatever_the_names_hold(self):
        self.home.write("data/data.json", json.dumps([
            {"id": "a\tb", "name": "tab\there", "group": "line\nfeed", "status": "on"},
            {"name": "back\\slash\r", "status": "off"},
            {"id": 7, "name": "numbered", "status": "off"}]))
        result = self.zunctl("list")
        self.assertEqual((result.code, result.err), (0, ""))
        self.assertEqual(result.out, "on\ttab\\there\tline\\nfeed\ta\\tb\n"
                                     "off\tback\\\\slash\\r\t\t-\n"
                                     "off\tnumbered\t\t-\n")
        before = self.home.read("data/data.json")
        for name, shown in (("back\\slash\r", "back\\\\slash\\r"), ("numbered", "numbered")):
            refused = self.zunctl("on", name)
            self.assertEqual((refused.code, refused.out), (1, ""))
            self.assertEqual(refused.err, f'zunctl: the entry named "{shown}" has no id, so it '
                                          'cannot be switched from here; switch it in the window\n')
        self.assertEqual(self.home.read("data/data.json"), before)

    def test_an_id_that_is_another_entrys_name_is_ambiguous(self):
        run(self.home, "call", "write_data_json",
            {"data": {"id": "production", "name": "prod-eu", "content": "# eu", "status": "off"}},
            hosts=self.hosts).value
        before = self.home.read("data/data.json")
        result = self.zunctl("on", "production")
        self.assertEqual((result.code, result.out), (1, ""))
        self.assertEqual(result.err, 'zunctl: "production" is the id of one entry and the name of '
                                     'another; name one by its id:\n'
                                     "  off\tprod-eu\t\tproduction\n"
                                     "  off\tproduction\tenv\tp1\n")
        self.assertEqual(self.home.read("data/data.json"), before)
        self.assertEqual(self.zunctl("on", "p1").code, 0)
        self.assertEqual(self.zunctl("off", "prod-eu").code, 0)  # its name alone is no conflict

    def test_no_match_or_several_exit_one_naming_the_candidates(self):
        several = self.zunctl("on", "twin")
        self.assertEqual(several.code, 1)
        self.assertIn('several entries are named "twin"', several.err)
        self.assertIn("t1", several.err)
        self.assertIn("t2", several.err)
        none = self.zunctl("off", "prod")
        self.assertEqual(none.code, 1)
        self.assertIn('no entry is named "prod"', none.err)
        self.assertIn("production\tenv\tp1", none.err)
        self.assertEqual(self.zunctl("on", "t2").code, 0)  # an id settles it
        self.assertEqual(self.hosts.read(), "10.0.0.2 api\n# two")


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
        # Kept byte for byte, read back as text: the byte that is not UTF-8 becomes U+FFFD.
        self.assertEqual(self.call("read_backup", {"name": "hosts.original"}).value,
                         "# original\r\n127.0.0.1 localhost\n# \ufffd\n")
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
                         ["backup", "backup/history", "backup/hosts.last-write",
                          "backup/hosts.original"])
        self.assertEqual(self.home.read("backup/hosts.original"), "# original\n")
        self.assertTrue(versions)
        for name in versions:
            self.assertRegex(name, r"^backup/history/hosts-\d{8}T\d{6}Z(-\d{3,})?$")
        self.assertEqual(self.home.read(versions[-1]), self.hosts.read())


def composed(stored):
    """The hosts text that a list of entries composes: the enabled texts joined by line feeds."""
    return "\n".join(e["content"] for e in stored
                     if e.get("status") == "on" and isinstance(e.get("content"), str))


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class KilledSaveTest(HomeTestCase):
    """zunctl killed at the points of a save, on a hosts file bind-mounted over /etc/hosts (so
    written in place), then the next command. ZUN_KILL_ROUNDS makes the run longer by hand."""

    ROUNDS = int(os.environ.get("ZUN_KILL_ROUNDS", "16"))
    # Large texts, so that a save takes long enough to be caught at each point.
    TEXTS = ["".join(f"10.1.{i // 250}.{i % 250 + 1} a{i}.test\n" for i in range(60000)),
             "".join(f"10.2.{i // 250}.{i % 250 + 1} b{i}.test\n" for i in range(90000))]

    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("# original\n")
        self.addCleanup(self.hosts.remove)
        run(self.home, "call", "init_data").value

    def call(self, *args, stdin=None):
        return run(self.home, "call", *args, hosts=self.hosts, stdin=stdin)

    def save_large(self, text):
        self.assertIsNone(self.call("write_data_json", "-", stdin=json.dumps(entry("e", text))).value)

    def stored(self):
        return json.loads(self.call("get_data_json").value)

    def external(self):
        folder = self.home.file("backup/external")
        if not os.path.isdir(folder):
            return []
        return [n for n in os.listdir(folder) if not n.startswith(".")]

    def killed_save(self, text, point):
        """Starts a save of `text` as the entry "e" and kills it once `point` holds (or lets it
        end)."""
        data = self.home.file("data/data.json")
        store_before = os.stat(data).st_ino
        stored = [e for e in self.stored() if e["id"] != "e"] + [entry("e", text)["data"]]
        size = len(composed(stored).encode())
        sizes = {os.path.getsize(self.hosts.path), size}
        conditions = {
            "announced": lambda: os.path.exists(self.home.file("tmp/hosts_next")),
            "store replaced": lambda: os.stat(data).st_ino != store_before,
            "hosts torn": lambda: os.path.getsize(self.hosts.path) not in sizes,
            "hosts written": lambda: os.path.getsize(self.hosts.path) == size,
        }
        process = start(self.home, "call", "write_data_json", "-", hosts=self.hosts)
        process.stdin.write(json.dumps(entry("e", text)).encode())
        process.stdin.close()
        deadline = time.monotonic() + 30
        caught = False
        while process.poll() is None and time.monotonic() < deadline:
            try:
                caught = conditions[point]()
            except FileNotFoundError:
                caught = False
            if caught:
                os.killpg(process.pid, signal.SIGKILL)
                break
        process.wait(timeout=30)
        return caught

    def test_after_any_kill_the_next_command_makes_the_file_follow_the_store(self):
        self.save_large(self.TEXTS[0])
        points = ["announced", "store replaced", "hosts torn", "hosts written"]
        caught = []
        for round in range(self.ROUNDS):
            point = points[round % len(points)]
            text = self.TEXTS[(round + 1) % 2]
            if self.killed_save(text, point):
                caught.append(point)
            if round % 2 == 0:
                # A reader: it finishes what was cut off, or makes the write the save owed.
                read = self.call("read_file").value
                self.assertEqual(read, self.hosts.read(), f"round {round}, {point}")
            else:
                other = entry("f", f"10.9.9.{round} f.test", "on" if round % 4 == 1 else "off")
                self.assertIsNone(self.call("write_data_json", other).value)
            self.assertEqual(self.hosts.read(), composed(self.stored()), f"round {round}, {point}")
            self.assertFalse(os.path.exists(self.home.file("tmp/hosts_pending")), f"round {round}")
            # Nobody but ZUN wrote the file: none of its texts, whole or cut off, was kept as
            # another program's.
            self.assertEqual(self.external(), [], f"round {round}, {point}")
        # Each point was caught at least once over the run.
        self.assertEqual(set(caught), set(points), caught)

    def test_a_text_written_after_a_cut_off_write_is_kept_and_left_in_place(self):
        self.save_large(self.TEXTS[0])
        for _ in range(5):
            if self.killed_save(self.TEXTS[1], "hosts torn"):
                break
        else:
            self.skipTest("no write was caught cut off")
        self.assertTrue(os.path.exists(self.home.file("tmp/hosts_pending")))
        with open(self.hosts.path, "w") as f:
            f.write("# written by another program\n")
        self.assertEqual(self.call("read_file").value, "# written by another program\n")
        self.assertFalse(os.path.exists(self.home.file("tmp/hosts_pending")))
        kept = self.external()
        self.assertEqual(len(kept), 1)
        self.assertEqual(self.home.read("backup/external/" + kept[0]),
                         "# written by another program\n")
        # The next save writes the composed text, as after any outside change.
        self.assertIsNone(self.call("write_data_json", entry("f", "10.9.9.9 f.test")).value)
        self.assertEqual(self.hosts.read(), composed(self.stored()))
        self.assertEqual(len(self.external()), 1)


if __name__ == "__main__":
    unittest.main()
