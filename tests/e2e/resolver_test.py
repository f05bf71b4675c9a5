"""What ZUN says about names, checked against glibc's own resolver (getent, getaddrinfo) reading
the hosts file ZUN wrote, bind-mounted over /etc/hosts in a private mount namespace, with the
machine's own /etc/host.conf and throwaway ones for "multi on" and "multi off"."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import HomeTestCase, HostsFile, entry, namespace_command, namespaces_available, run

NO_NAMESPACE = namespaces_available()


class StandIns:
    """Throwaway system files, each in a folder of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zun-e2e-etc-")
        os.chmod(self.dir, 0o755)

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o644)
        return path

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def unique(addresses):
    seen = []
    for address in addresses:
        if address not in seen:
            seen.append(address)
    return seen


def getent(hosts, names, binds=None, database="ahosts"):
    """What `getent DATABASE NAME` answers for each name, as addresses in order, without the
    repeats of its one line per socket type."""
    script = 'for n in "$@"; do printf "=%s\\n" "$n"; getent ' + database + ' "$n"; done'
    completed = subprocess.run(
        namespace_command(hosts.path, ["sh", "-c", script, "sh"] + list(names), binds),
        capture_output=True, timeout=60)
    assert completed.returncode != 97, "could not bind-mount the stand-ins"
    answers = {}
    current = None
    for line in completed.stdout.decode("utf-8", "surrogateescape").split("\n"):
        if line.startswith("="):
            current = line[1:]
            answers[current] = []
        elif line.strip():
            answers[current].append(line.split()[0])
    return {name: unique(addresses) for name, addresses in answers.items()}


FIRST = ("10.0.0.1 api.test\n"
         "::1 loop.test\n"
         "::ffff:10.0.0.7 mapped.test\n"
         "fe80::1%lo zone.test\n"
         "10.0.0.4 nb.test\u00a0after.test\n"
         "10.0.0.5 x.test\rcr.test\n"
         "10.0.0.6 b\u00fccher.example\n")
SECOND = ("10.0.0.2 api.test\n"
          "10.0.0.3 loop.test\n"
          "10.0.0.8 mapped.test\n"
          "fe80::2 zone.test\n")


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class HintsAgreeWithTheResolverTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("")
        self.addCleanup(self.hosts.remove)
        self.etc = StandIns()
        self.addCleanup(self.etc.remove)
        run(self.home, "call", "init_data").value
        for data in (entry("first", FIRST), entry("second", SECOND)):
            self.assertIsNone(run(self.home, "call", "write_data_json", data,
                                  hosts=self.hosts).value)
        # The resolver reads the very bytes the entries hold.
        with open(self.hosts.path, "rb") as f:
            self.assertIn(FIRST.encode(), f.read())

    def findings(self, binds=None):
        answer = run(self.home, "call", "check_entries", hosts=self.hosts, binds=binds).value
        return {(f["id"], f["line"]): f for f in answer}

    def test_a_conflict_names_the_winner_lookups_return_first_or_none_under_multi(self):
        host_confs = {
            "machine": None,
            "on": {"/etc/host.conf": self.etc.file("on.conf", "multi on\n")},
            "off": {"/etc/host.conf": self.etc.file("off.conf", "order hosts,bind\nmulti off\n")},
            "none": {"/etc/host.conf": self.etc.file("none.conf", "# nothing\n")},
        }
        for label, binds in host_confs.items():
            with self.subTest(host_conf=label):
                found = self.findings(binds)
                v4 = getent(self.hosts, ["api.test", "loop.test", "mapped.test"], binds,
                            "ahostsv4")
                if label in ("on", "off", "none"):
                    # What the rules promise, seen from glibc's side.
                    self.assertEqual(len(v4["api.test"]), 2 if label == "on" else 1, v4)
                # The second entry's lines 1 to 3 lose to, or stand beside, the first entry's;
                # IPv4 lookups read "::1" as 127.0.0.1 and "::ffff:10.0.0.7" as 10.0.0.7.
                for line, name in ((1, "api.test"), (2, "loop.test"), (3, "mapped.test")):
                    finding = found.get(("second", line))
                    self.assertIsNotNone(finding, (name, found))
                    self.assertEqual(finding["kind"], "conflict")
                    if len(v4[name]) > 1:
                        self.assertIsNone(finding["winner"])
                        self.assertIn("同时返回这两个地址", finding["text"])
                    else:
                        self.assertEqual(finding["winner"], "first")
                        self.assertIn(v4[name][0], finding["text"])
                        self.assertIn("第一个匹配", finding["text"])

    def test_a_line_with_a_zone_is_ignored_and_keeps_no_own_name(self):
        found = self.findings()
        self.assertEqual(found[("first", 4)]["kind"], "address")
        self.assertIn("忽略此行", found[("first", 4)]["text"])
        self.assertNotIn(("second", 4), found)
        self.assertEqual(getent(self.hosts, ["zone.test"])["zone.test"], ["fe80::2"])

        zoned = HostsFile("fe80::1%lo localhost\n")
        self.addCleanup(zoned.remove)
        missing = run(self.home, "call", "missing_own_names", hosts=zoned).value
        self.assertIn("localhost", missing)
        # Nothing but DNS could answer, and it knows no "localhost" of this file.
        self.assertNotIn("fe80::1", getent(zoned, ["localhost"])["localhost"])

    def test_names_read_otherwise_than_they_look(self):
        found = self.findings()
        answers = getent(self.hosts, ["nb.test", "after.test", "cr.test", "b\u00fccher.example",
                                      "xn--bcher-kva.example"])
        # The no-break space is part of the one name glibc reads (which only a lookup without
        # the international conversion, gethostbyname's, can even ask for).
        self.assertEqual(answers["nb.test"], [])
        self.assertEqual(answers["after.test"], [])
        whole = getent(self.hosts, ["nb.test\u00a0after.test"], database="hosts")
        self.assertEqual(whole["nb.test\u00a0after.test"], ["10.0.0.4"])
        self.assertEqual(found[("first", 5)]["kind"], "name")
        self.assertIn("不间断空格", found[("first", 5)]["text"])
        # The lone carriage return is a space to glibc: cr.test belongs to the line.
        self.assertEqual(answers["cr.test"], ["10.0.0.5"])
        self.assertEqual(found[("first", 6)]["kind"], "name")
        self.assertIn("“cr.test”", found[("first", 6)]["text"])
        # getent asks for the ASCII form, which the line does not hold.
        self.assertEqual(answers["b\u00fccher.example"], [])
        self.assertEqual(answers["xn--bcher-kva.example"], [])
        self.assertEqual(found[("first", 7)]["kind"], "idn")
        self.assertEqual(found[("first", 7)]["ascii"], "xn--bcher-kva.example")



def getaddrinfo(hosts, names, binds=None):
    """What getaddrinfo answers for each name in the namespace, as addresses in order."""
    script = ("import json, socket, sys\n"
              "out = {}\n"
              "for n in sys.argv[1:]:\n"
              "    try:\n"
              "        found = socket.getaddrinfo(n, None, 0, socket.SOCK_STREAM)\n"
              "        out[n] = [a[4][0] for a in found]\n"
              "    except socket.gaierror:\n"
              "        out[n] = None\n"
              "print(json.dumps(out))\n")
    completed = subprocess.run(
        namespace_command(hosts.path, ["python3", "-c", script] + list(names), binds),
        capture_output=True, text=True, timeout=60)
    assert completed.returncode == 0, completed.stderr
    return {n: None if a is None else unique(a) for n, a in json.loads(completed.stdout).items()}


@unittest.skipIf(NO_NAMESPACE, f"namespace tests skipped: {NO_NAMESPACE}")
class ExplainNameTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.hosts = HostsFile("")
        self.addCleanup(self.hosts.remove)
        self.etc = StandIns()
        self.addCleanup(self.etc.remove)
        run(self.home, "call", "init_data").value
        for data in (
                entry("p", "10.0.0.1 api.test\n10.0.0.6 b\u00fccher.example\n"
                           "::1 both.test\n192.0.2.77 both.test\n10.0.0.5 both.test\n",
                      name="prod"),
                entry("s", "# staging\n10.0.0.2 api.test\n", name="staging"),
                entry("o", "10.0.0.3 api.test\n10.0.0.4 off.test\n", "off", name="old")):
            self.assertIsNone(run(self.home, "call", "write_data_json", data,
                                  hosts=self.hosts).value)

    def explain(self, name, binds=None):
        return run(self.home, "call", "explain_name", {"name": name}, hosts=self.hosts,
                   binds=binds)

    def test_effective_and_resolved_are_what_glibc_answers(self):
        host_confs = {
            "machine": None,
            "on": {"/etc/host.conf": self.etc.file("on.conf", "multi on\n")},
            "off": {"/etc/host.conf": self.etc.file("off.conf", "multi off\n")},
        }
        names = ["api.test", "both.test", "API.Test"]
        for label, binds in host_confs.items():
            with self.subTest(host_conf=label):
                ahosts = getent(self.hosts, names, binds)
                resolved = getaddrinfo(self.hosts, names, binds)
                for name in names:
                    answer = self.explain(name, binds).value
                    self.assertEqual(answer["name"], name.lower())
                    self.assertEqual(answer["effective"], ahosts[name], name)
                    self.assertEqual(answer["resolved"], resolved[name], name)
                    self.assertTrue(answer["hostsConsulted"]["files"])
                if label != "machine":
                    self.assertEqual(len(ahosts["both.test"]), 3 if label == "on" else 1)

    def test_lines_of_every_entry_with_the_shadowed_one_named(self):
        binds = {"/etc/host.conf": self.etc.file("off.conf", "multi off\n")}
        answer = self.explain("api.test", binds).value
        self.assertEqual(answer["lines"], [
            {"entry": "p", "entryName": "prod", "line": 1, "address": "10.0.0.1",
             "enabled": True},
            {"entry": "s", "entryName": "staging", "line": 2, "address": "10.0.0.2",
             "enabled": True},
            {"entry": "o", "entryName": "old", "line": 1, "address": "10.0.0.3",
             "enabled": False}])
        self.assertEqual(answer["effective"], ["10.0.0.1"])
        self.assertTrue(any("“staging”第2行（10.0.0.2）" in text and "“prod”" in text
                            for text in answer["advice"]), answer["advice"])
        self.assertIn("DNS over HTTPS", answer["advice"][-1])

    def test_a_name_only_a_switched_off_entry_maps(self):
        answer = self.explain("off.test").value
        self.assertEqual(answer["lines"], [{"entry": "o", "entryName": "old", "line": 2,
                                            "address": "10.0.0.4", "enabled": False}])
        self.assertEqual(answer["effective"], [])
        self.assertEqual(getent(self.hosts, ["off.test"])["off.test"], [])
        self.assertIn("“old”已关闭", answer["advice"][0])

    def test_the_ascii_form_is_what_lookups_ask_for(self):
        answer = self.explain("B\u00fccher.example").value
        self.assertEqual(answer["name"], "xn--bcher-kva.example")
        self.assertEqual([(line["entry"], line["line"], line.get("ignored"))
                          for line in answer["lines"]], [("p", 2, "idn")])
        self.assertEqual(answer["effective"], [])
        self.assertEqual(getent(self.hosts, ["b\u00fccher.example"])["b\u00fccher.example"], [])
        self.assertTrue(any("请改写为xn--bcher-kva.example" in text for text in answer["advice"]))

    def test_files_not_consulted(self):
        binds = {"/etc/nsswitch.conf": self.etc.file("nsswitch.conf", "hosts: dns\n")}
        answer = self.explain("api.test", binds).value
        self.assertEqual(answer["hostsConsulted"],
                         {"files": False, "before": ["dns"], "nsswitch": "hosts: dns"})
        # glibc agrees: without files the line is never read.
        self.assertEqual(getent(self.hosts, ["api.test"], binds)["api.test"], [])
        self.assertNotEqual(answer["effective"], [])
        self.assertTrue(any("没有files" in text for text in answer["advice"]))

    def test_a_name_that_is_none_is_refused(self):
        cases = {"": "名称不能为空", "a" * 254: "名称过长：最多253个字符",
                 "a b": "名称中有名称不能含有的字符：“ ”",
                 "http://x": "名称中有名称不能含有的字符：“:”",
                 "a..b": "“a..b”不是有效的名称"}
        before = self.hosts.read()
        for name, error in cases.items():
            self.assertEqual(self.explain(name).error, error)
        self.assertEqual(self.explain("api.test").code, 0)
        self.assertEqual(self.hosts.read(), before)


if __name__ == "__main__":
    unittest.main()
