"""End-to-end tests of zunctl when it writes only its own block of the hosts file
(advanced.writeScope "block"), beside another program that keeps a block of its own there."""

import json
import os
import socket
import subprocess
import tempfile
import unittest

from harness import HomeTestCase, HostsFile, entry, run

BEGIN = "# BEGIN ZUN MANAGED BLOCK"
# The machine's own lines, which stay outside ZUN's block.
ORIGINAL = f"127.0.0.1 localhost\n127.0.1.1 {socket.gethostname()}\n"
END = "# END ZUN MANAGED BLOCK"


def block(*lines):
    return "\n".join((BEGIN,) + lines + (END,)) + "\n"


# The other program: for each line on its request pipe it puts its own block, numbered, in the
# hosts file (in place on odd rounds, by renaming a new file over it on even ones, as programs
# that regenerate the file do), keeping every other line, and answers on its reply pipe.
OTHER_PROGRAM = r"""
hosts=$1 requests=$2 replies=$3
exec 3<"$requests" 4>"$replies"
n=0
while read -r _ <&3; do
  n=$((n + 1))
  awk -v n="$n" '
    /^# BEGIN other$/ { skip = 1; next }
    /^# END other$/ { skip = 0; next }
    !skip { print }
    END { print "# BEGIN other"; print "10.9.0." n " other" n ".test"; print "# END other" }
  ' "$hosts" > "$hosts.new" || exit 1
  if [ $((n % 2)) -eq 1 ]; then
    cat "$hosts.new" > "$hosts" && rm -f "$hosts.new"
  else
    mv -f "$hosts.new" "$hosts"
  fi
  echo "$n" >&4
done
"""


class BlockModeTest(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.hosts = HostsFile(ORIGINAL)
        self.addCleanup(self.hosts.remove)
        self.call("init_data").value
        self.set_scope("block")

    def call(self, name, args=None):
        return run(self.home, "call", name, "-", hosts=self.hosts, stdin=json.dumps(args or {}))

    def set_scope(self, scope):
        config = self.call("get_config").value
        config["advanced"]["writeScope"] = scope
        self.assertIsNone(self.call("update_config", {"config": config}).value)

    def kept(self, folder):
        path = self.home.file("backup/" + folder)
        if not os.path.isdir(path):
            return []
        return [self.home.read(f"backup/{folder}/{name}") for name in sorted(os.listdir(path))]

    def test_saves_write_the_block_and_leave_the_rest(self):
        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.5 api.test")).value)
        original = ORIGINAL
        self.assertEqual(self.hosts.read(), original + block("10.0.0.5 api.test"))
        self.assertIsNone(self.call("write_data_json", entry("b", "10.0.0.6 web.test",
                                                             status="off")).value)
        self.assertEqual(run(self.home, "on", "b", hosts=self.hosts).code, 0)
        self.assertEqual(self.hosts.read(),
                         original + block("10.0.0.5 api.test", "10.0.0.6 web.test"))
        # History keeps the whole file as written; the original is the file before ZUN's first
        # write.
        newest = self.call("list_backups").value[0]["name"]
        self.assertTrue(newest.startswith("history/"), newest)
        self.assertEqual(self.call("read_backup", {"name": newest}).value, self.hosts.read())
        self.assertEqual(self.home.read("backup/hosts.original"), original)
        # The lines outside the block map the machine's own names, and win conflicts.
        self.assertEqual(self.call("missing_own_names").value, [])
        self.assertIsNone(self.call("write_data_json", entry("c", "10.0.0.7 localhost")).value)
        # With "multi off" the first line wins; read with the machine's own host.conf it may say
        # that both addresses are returned.
        host_conf = os.path.join(self.home.path, "host.conf")
        with open(host_conf, "w") as f:
            f.write("multi off\n")
        hints = json.loads(run(self.home, "call", "check_entries", hosts=self.hosts,
                               binds={"/etc/host.conf": host_conf}).out)
        self.assertEqual([(h["id"], h["kind"], h.get("winner")) for h in hints],
                         [("c", "conflict", "99999")])
        # Every entry off leaves the markers alone in their place.
        for name in ("a", "b", "c"):
            self.assertEqual(run(self.home, "off", name, hosts=self.hosts).code, 0)
        self.assertEqual(self.hosts.read(), original + block())
        self.assertEqual(self.kept("external"), [])

    def test_broken_markers_are_refused_and_the_entry_stays_saved(self):
        broken = f"127.0.0.1 localhost\n{BEGIN}\n10.0.0.1 old.test\n{BEGIN}\n"
        with open(self.hosts.path, "w") as f:
            f.write(broken)
        result = self.call("write_data_json", entry("a", "10.0.0.5 api.test"))
        self.assertEqual(result.error, "hosts文件中的 ZUN 区块标记不完整，未写入: 第 2, 4 行")
        self.assertEqual(self.hosts.read(), broken)
        self.assertEqual([e["id"] for e in json.loads(self.call("get_data_json").value)], ["a"])
        self.assertEqual(self.kept("history"), [])

    def test_switching_to_the_block_and_back(self):
        self.set_scope("file")
        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.5 api.test")).value)
        self.assertEqual(self.hosts.read(), "10.0.0.5 api.test")
        original = ORIGINAL
        outside = self.call("hosts_outside_block").value
        self.assertEqual((outside["text"], outside["hasBlock"]), (original, False))
        self.set_scope("block")
        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.6 api.test")).value)
        self.assertEqual(self.hosts.read(), original + block("10.0.0.6 api.test"))
        self.assertEqual(self.kept("external"), [])
        in_block = self.hosts.read()
        self.set_scope("file")
        self.assertIsNone(self.call("write_data_json", entry("a", "10.0.0.7 api.test")).value)
        self.assertEqual(self.hosts.read(), "10.0.0.7 api.test")
        self.assertEqual(self.kept("external"), [in_block])

    def test_another_program_keeps_its_block_beside_zuns(self):
        pipes = tempfile.mkdtemp(prefix="zun-e2e-pipes-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", pipes]))
        requests, replies = os.path.join(pipes, "requests"), os.path.join(pipes, "replies")
        os.mkfifo(requests)
        os.mkfifo(replies)
        other = subprocess.Popen(["sh", "-c", OTHER_PROGRAM, "other", self.hosts.path, requests,
                                  replies])
        self.addCleanup(other.wait, 30)
        self.addCleanup(other.kill)
        to_other = open(requests, "w", buffering=1)
        self.addCleanup(to_other.close)
        from_other = open(replies)
        self.addCleanup(from_other.close)

        rounds = 6
        for n in range(1, rounds + 1):
            # ZUN saves: its block changes, the other program's block stays as it left it.
            self.assertIsNone(self.call("write_data_json",
                                        entry("a", f"10.0.0.{n} api{n}.test")).value)
            text = self.hosts.read()
            self.assertIn(block(f"10.0.0.{n} api{n}.test"), text)
            if n > 1:
                self.assertIn(f"# BEGIN other\n10.9.0.{n - 1} other{n - 1}.test\n# END other\n",
                              text)
            # The other program rewrites its block between two saves.
            to_other.write("go\n")
            self.assertEqual(from_other.readline(), f"{n}\n")
            text = self.hosts.read()
            self.assertIn(block(f"10.0.0.{n} api{n}.test"), text)
            self.assertIn(f"# BEGIN other\n10.9.0.{n} other{n}.test\n# END other\n", text)
        self.assertEqual(
            self.hosts.read(),
            ORIGINAL +
            block(f"10.0.0.{rounds} api{rounds}.test") +
            f"# BEGIN other\n10.9.0.{rounds} other{rounds}.test\n# END other\n")
        # The other program's lines were never ZUN's to keep.
        self.assertEqual(self.kept("external"), [])
        # History keeps the whole file as ZUN last wrote it, the other program's block included.
        self.assertIn(f"10.9.0.{rounds - 1} other{rounds - 1}.test", self.kept("history")[-1])
        to_other.close()
        self.assertEqual(other.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
