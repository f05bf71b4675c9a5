// The user's command after a write of the system hosts file: run after a write that succeeded,
// by this process and as its user (also when sudo did the write), logged, and stopped at its limit.
#include "after_write.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "entry_changes.h"
#include "hosts_text.h"
#include "saved_password.h"
#include "settings_store.h"
#include "system_hosts.h"
#include "temp_home.h"

namespace zun {
namespace {

namespace fs = std::filesystem;

// A sudo that takes the password "right" and runs the command with a mark in its environment, so
// that anything it ran can tell.
constexpr const char* kStandInSudo = R"(#!/bin/sh
IFS= read -r password
while [ $# -gt 0 ]; do
  case "$1" in -S) shift ;; -p) shift 2 ;; *) break ;; esac
done
[ "$password" = right ] || { echo "Sorry, try again." >&2; exit 1; }
[ "$1" = -v ] && exit 0
ZUN_TEST_UNDER_SUDO=yes exec "$@"
)";

class AfterWriteTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    test::write_all(context_.hosts_path, "127.0.0.1 localhost\n");
    bin_ = home_ + "/bin";
    fs::create_directories(bin_);
    test::write_all(bin_ + "/sudo", kStandInSudo);
    ::chmod((bin_ + "/sudo").c_str(), 0755);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin"));
  }
  void TearDown() override {
    wait_for_after_write_commands();
    hosts_write_test_hooks = {};
    after_write_test_hooks = {};
    path_.reset();
    TempHome::TearDown();
  }
  void set_command(const std::string& command) {
    Config config = default_config(context_);
    config.advanced.afterWriteCommand = command;
    ASSERT_TRUE(write_config(context_, config));
  }
  static Json one_entry(const std::string& content) {
    Json entries = Json::array();
    entries.push_back({{"status", "on"}, {"content", content}});
    return entries;
  }
  std::string log() const { return test::read_all(log_file_path(context_)); }
  std::string ran() const { return home_ + "/ran"; }

  std::string bin_;
  std::optional<test::ScopedEnv> path_;
};

// What the command wrote to the file "ran": who ran it, and whether sudo did.
constexpr const char* kReport =
    R"sh(echo "${ZUN_TEST_UNDER_SUDO:-no} $(id -u)" > "$HOME/ran"; )sh"
    R"sh(echo "cache flushed: ✓" >&2; echo "second line" >&2; exit 3)sh";

struct WriteCase {
  const char* name;
  bool refuse_plain_write;  // the write needs sudo
  const char* stored_password;
  bool already_written;  // the file holds the text before the write
  bool runs;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class AfterWriteCases : public AfterWriteTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(AfterWriteCases, RunsAfterEachWriteThatSucceededAsThisUser) {
  const WriteCase& c = GetParam();
  set_command(kReport);
  hosts_write_test_hooks.refuse_plain_write = c.refuse_plain_write;
  if (*c.stored_password != '\0') {
    ASSERT_TRUE(save_password(context_, c.stored_password));
  }
  const Json entries = one_entry("10.0.0.1 api.local");
  test::write_all(context_.hosts_path,
                  c.already_written ? compose_hosts_text_from(entries) : std::string("old\n"));
  const auto written = apply_system_hosts(context_, entries);
  wait_for_after_write_commands();
  EXPECT_EQ(bool(written), c.runs || c.already_written);
  if (!c.runs) {
    EXPECT_FALSE(test::exists(ran()));
    EXPECT_EQ(log().find("写入后命令"), std::string::npos) << log();
    return;
  }
  // Never through sudo, and as the user the program runs as.
  EXPECT_EQ(test::read_all(ran()), "no " + std::to_string(::getuid()) + "\n");
  EXPECT_NE(log().find("运行写入后命令: echo"), std::string::npos) << log();
  EXPECT_NE(log().find("写入后命令已结束，退出状态: 3，错误输出: cache flushed: ✓\n"),
            std::string::npos)
      << log();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AfterWriteCases,
    ::testing::Values(WriteCase{"plain write", false, "", false, true},
                      WriteCase{"write through sudo", true, "right", false, true},
                      WriteCase{"refused, no password stored", true, "", false, false},
                      WriteCase{"refused, the password no longer taken", true, "wrong", false,
                                false},
                      WriteCase{"file already holds the text", true, "", true, false},
                      WriteCase{"plain write of the bytes the file holds", false, "", true, false}),
    [](const auto& row) {
      std::string name = row.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Saves that leave the file's bytes as they are (an entry switched off edited, a rename) run
// nothing, though the file is written again; the next change runs it again.
TEST_F(AfterWriteTest, OnlyAWriteThatChangesTheBytesRunsIt) {
  set_command(R"(echo run >> "$HOME/ran")");
  const Json on = {{"id", "a"}, {"name", "a"}, {"status", "on"}, {"content", "10.0.0.1 a"}};
  Json off = {{"id", "b"}, {"name", "b"}, {"status", "off"}, {"content", "10.0.0.2 b"}};
  ASSERT_TRUE(write_data_json(context_, on));
  wait_for_after_write_commands();
  ASSERT_EQ(test::read_all(ran()), "run\n");
  ASSERT_TRUE(write_data_json(context_, off));
  off["content"] = "10.0.0.3 b";
  ASSERT_TRUE(write_data_json(context_, off));
  Json renamed = on;
  renamed["name"] = "renamed";
  ASSERT_TRUE(write_data_json(context_, renamed));
  wait_for_after_write_commands();
  EXPECT_EQ(test::read_all(ran()), "run\n");
  off["status"] = "on";
  ASSERT_TRUE(write_data_json(context_, off));
  wait_for_after_write_commands();
  EXPECT_EQ(test::read_all(ran()), "run\nrun\n");
}

TEST_F(AfterWriteTest, NoCommandSetRunsNothing) {
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 api.local")));
  wait_for_after_write_commands();
  EXPECT_EQ(log().find("写入后命令"), std::string::npos) << log();
}

TEST_F(AfterWriteTest, TheAnswerDoesNotWaitForTheCommand) {
  // The command waits for a file the test makes only after the write has answered.
  set_command(R"(while [ ! -e "$HOME/go" ]; do sleep 0.01; done; echo done > "$HOME/ran")");
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 api.local")));
  EXPECT_FALSE(test::exists(ran()));
  test::write_all(home_ + "/go", "");
  wait_for_after_write_commands();
  EXPECT_EQ(test::read_all(ran()), "done\n");
  EXPECT_NE(log().find("写入后命令已结束，退出状态: 0\n"), std::string::npos) << log();
}

TEST_F(AfterWriteTest, AtItsLimitTheWholeProcessGroupIsKilled) {
  after_write_test_hooks.limit = std::chrono::milliseconds(300);
  // A child of the shell in the background, and the shell waiting for it.
  set_command(R"sh(sleep 600 & echo $! > "$HOME/child"; echo "still going" >&2; wait)sh");
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 api.local")));
  wait_for_after_write_commands();
  EXPECT_NE(log().find("写入后命令超过0.3秒未结束，已终止，错误输出: still going\n"),
            std::string::npos)
      << log();
  const std::string child = test::read_all(home_ + "/child");
  ASSERT_FALSE(child.empty());
  const pid_t pid = std::stoi(child);
  // Gone, or a zombie that its new parent has not reaped yet. A killed process may still be on
  // its way out for a moment on a busy machine.
  std::string fields;
  bool gone = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    fields.clear();
    std::getline(stat, fields);
    gone = ::kill(pid, 0) != 0 || fields.find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << fields;
}

}  // namespace
}  // namespace zun
