// Writes of the system hosts file that the program's own rights do not allow: through sudo (here a
// stand-in that checks the password and runs the command as the test's own user), in place where
// the file cannot be renamed over, and what a killed writer leaves for the next command.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "backups.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "file_io.h"
#include "hosts_text.h"
#include "os_error.h"
#include "privileged_shell.h"
#include "saved_password.h"
#include "system_hosts.h"
#include "temp_home.h"

extern char** environ;

namespace zun {
namespace {

namespace fs = std::filesystem;

// A sudo that takes "right" and runs the command; takes "failing" and answers as a command that
// failed after sudo accepted the password; refuses anything else as sudo does under LC_ALL=C.
// Every run is counted in the file "runs" beside it.
constexpr const char* kStandInSudo = R"(#!/bin/sh
echo run >> "$(dirname "$0")/runs"
IFS= read -r password
while [ $# -gt 0 ]; do
  case "$1" in -S) shift ;; -p) shift 2 ;; *) break ;; esac
done
case "$password" in
  right) ;;
  failing) echo "cp: cannot create regular file '/etc/hosts': Permission denied" >&2; exit 1 ;;
  *) echo "Sorry, try again." >&2; echo "sudo: 1 incorrect password attempt" >&2; exit 1 ;;
esac
[ "$1" = -v ] && exit 0
exec "$@"
)";

class PrivilegedWriteTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    bin_ = home_ + "/bin";
    fs::create_directories(bin_);
    test::write_all(bin_ + "/sudo", kStandInSudo);
    ::chmod((bin_ + "/sudo").c_str(), 0755);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin"));
    user_.emplace("USER", "tester");
    hosts_write_test_hooks.refuse_plain_write = true;
  }
  void TearDown() override {
    hosts_write_test_hooks = {};
    path_.reset();
    user_.reset();
    TempHome::TearDown();
  }
  static Json one_entry(const std::string& content) {
    Json entries = Json::array();
    entries.push_back({{"status", "on"}, {"content", content}});
    return entries;
  }
  std::string hosts() const { return test::read_all(context_.hosts_path); }
  std::string log() const { return test::read_all(log_file_path(context_)); }
  std::size_t sudo_runs() const {
    const std::string runs = test::read_all(bin_ + "/runs");
    return static_cast<std::size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }
  std::string pending() const { return context_.data_dir + "/tmp/hosts_pending"; }
  // Records an unfinished write as a writer does before it cuts the file.
  void record_pending(const std::string& text) const {
    test::write_all(pending(), "zun hosts write\n" + context_.hosts_path + "\n" +
                                   std::to_string(text.size()) + "\n" + text);
  }
  std::vector<std::string> external() const {
    std::vector<std::string> texts;
    const std::string folder = context_.data_dir + "/backup/external";
    if (!fs::exists(folder)) return texts;
    for (const auto& e : fs::directory_iterator(folder)) {
      // A killed writer's unfinished copy starts with a dot and is no kept version.
      if (e.path().filename().string().starts_with(".")) continue;
      texts.push_back(test::read_all(e.path().string()));
    }
    return texts;
  }

  std::string bin_;
  std::optional<test::ScopedEnv> path_;
  std::optional<test::ScopedEnv> user_;
};

TEST_F(PrivilegedWriteTest, SudoReplacesTheFileKeepingOwnerAndMode) {
  test::write_all(context_.hosts_path, "old\n");
  ::chmod(context_.hosts_path.c_str(), 0640);
  // The owner is kept where the copy runs with the rights to set it, as under sudo.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(context_.hosts_path.c_str(), 1234, 4321), 0);
  }
  struct stat old_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &old_file), 0);
  std::size_t names_before = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home_)) ++names_before;

  ASSERT_TRUE(write_hosts_with_sudo(context_, "new text", context_.hosts_path, "right"));
  EXPECT_EQ(hosts(), "new text");
  EXPECT_EQ(test::read_all(hosts_temp_path(context_)), "new text");
  struct stat new_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &new_file), 0);
  EXPECT_NE(new_file.st_ino, old_file.st_ino);  // a new file renamed into place
  EXPECT_EQ(new_file.st_mode & 07777, 0640u);
  if (as_root) {
    EXPECT_EQ(new_file.st_uid, 1234u);
    EXPECT_EQ(new_file.st_gid, 4321u);
  }
  std::size_t names_after = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home_)) ++names_after;
  EXPECT_EQ(names_after, names_before);  // nothing left beside it
  EXPECT_FALSE(test::exists(pending()));
  EXPECT_EQ(sudo_runs(), 1u);  // one sudo call
}

TEST_F(PrivilegedWriteTest, SudoWritesInPlaceWhereTheFileCannotBeRenamedOver) {
  hosts_write_test_hooks.in_place_only = true;
  test::write_all(context_.hosts_path, "old\n");
  struct stat old_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &old_file), 0);
  ASSERT_TRUE(write_hosts_with_sudo(context_, "new text", context_.hosts_path, "right"));
  EXPECT_EQ(hosts(), "new text");
  struct stat new_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &new_file), 0);
  EXPECT_EQ(new_file.st_ino, old_file.st_ino);
  EXPECT_FALSE(test::exists(pending()));  // the record goes once the text is in place
  EXPECT_EQ(sudo_runs(), 1u);
}

struct SudoOutcomeCase {
  const char* name;
  const char* password;
  bool in_place;
  const char* error;  // the save's answer; a prefix when it ends with "…"
  bool password_kept;
  friend void PrintTo(const SudoOutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class SudoOutcomeTest : public PrivilegedWriteTest,
                        public ::testing::WithParamInterface<SudoOutcomeCase> {};

// Only sudo's own refusal forgets the stored password; a command that failed after sudo took it
// keeps it and answers with its own text, which never asks the window for the password again.
TEST_P(SudoOutcomeTest, StoredPasswordIsForgottenOnlyWhenSudoRefusesIt) {
  const SudoOutcomeCase& c = GetParam();
  hosts_write_test_hooks.in_place_only = c.in_place;
  test::write_all(context_.hosts_path, "old\n");
  ASSERT_TRUE(save_password(context_, c.password));
  const auto saved = apply_system_hosts(context_, one_entry("10.0.0.1 a.test"));
  ASSERT_FALSE(saved);
  const std::string expected = c.error;
  if (expected.ends_with("…")) {
    EXPECT_TRUE(saved.error().starts_with(expected.substr(0, expected.size() - 3)))
        << saved.error();
  } else {
    EXPECT_EQ(saved.error(), expected);
  }
  if (c.password_kept) {
    EXPECT_EQ(saved.error().find("Permission denied"), std::string::npos) << saved.error();
    EXPECT_EQ(load_saved_password(context_).value(), c.password);
  } else {
    EXPECT_FALSE(test::exists(psd_path(context_)));
    EXPECT_NE(log().find("] 临时密码已删除\n"), std::string::npos);
  }
  EXPECT_EQ(hosts(), "old\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SudoOutcomeTest,
    ::testing::Values(
        SudoOutcomeCase{"refused", "wrong", false, "Permission denied", false},
        SudoOutcomeCase{"refused_in_place", "wrong", true, "Permission denied", false},
        SudoOutcomeCase{"command_failed", "failing", false,
                        "权限验证失败: cp: cannot create regular file '/etc/hosts': 没有访问权限…",
                        true},
        SudoOutcomeCase{"command_failed_in_place", "failing", true, "权限验证失败: …", true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PrivilegedWriteTest, ACommandThatFailsAfterSudoTookThePasswordKeepsIt) {
  // A real failure of the copy: the hosts file's folder is gone.
  context_.hosts_path = home_ + "/missing/hosts";
  ASSERT_TRUE(save_password(context_, "right"));
  const auto saved = apply_system_hosts(context_, one_entry("10.0.0.1 a.test"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("权限验证失败: ")) << saved.error();
  EXPECT_NE(saved.error().find("missing/hosts"), std::string::npos) << saved.error();
  EXPECT_EQ(load_saved_password(context_).value(), "right");
  // The file could not even be opened, so no write is left to finish.
  EXPECT_FALSE(test::exists(pending()));
}

TEST_F(PrivilegedWriteTest, ARefusedPasswordLeavesNoWriteToFinish) {
  hosts_write_test_hooks.in_place_only = true;
  test::write_all(context_.hosts_path, "old\n");
  EXPECT_EQ(write_hosts_with_sudo(context_, "new", context_.hosts_path, "wrong").error(),
            kWrongPasswordText);
  EXPECT_FALSE(test::exists(pending()));
  // One left by an earlier, interrupted write stays.
  record_pending("earlier");
  EXPECT_EQ(write_hosts_with_sudo(context_, "new", context_.hosts_path, "wrong").error(),
            kWrongPasswordText);
  EXPECT_TRUE(test::exists(pending()));
  EXPECT_EQ(hosts(), "old\n");
}

TEST_F(PrivilegedWriteTest, NothingToWriteNeedsNoPassword) {
  test::write_all(context_.hosts_path, "10.0.0.1 a.test\n");
  // No password stored and no sudo to run: the file already holds the text.
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 a.test\n")));
  EXPECT_EQ(sudo_runs(), 0u);
  EXPECT_NE(log().find("] hosts文件内容未变化，跳过写入\n"), std::string::npos);
  EXPECT_EQ(log().find("系统hosts文件写入成功"), std::string::npos);
  // Bytes, not text: a difference in white space is a change.
  EXPECT_EQ(apply_system_hosts(context_, one_entry("10.0.0.1 a.test")).error(),
            "Permission denied");
  // A file the program may write is written at every call, as before.
  hosts_write_test_hooks.refuse_plain_write = false;
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 a.test\n")));
  EXPECT_NE(log().find("] 系统hosts文件写入成功\n"), std::string::npos);
}

TEST_F(PrivilegedWriteTest, APasswordFileThatIsNoRegularFileHoldsNoPassword) {
  test::write_all(context_.hosts_path, "old\n");
  // A pipe would block every reader; a link is not followed.
  ASSERT_EQ(::mkfifo(psd_path(context_).c_str(), 0600), 0);
  EXPECT_EQ(load_saved_password(context_).error(), kNoSavedPasswordText);
  EXPECT_EQ(apply_system_hosts(context_, one_entry("x")).error(), "Permission denied");
  fs::remove(psd_path(context_));
  ASSERT_TRUE(save_password(context_, "right"));
  fs::rename(psd_path(context_), home_ + "/elsewhere");
  fs::create_symlink(home_ + "/elsewhere", psd_path(context_));
  EXPECT_EQ(load_saved_password(context_).error(), kNoSavedPasswordText);
  EXPECT_EQ(hosts(), "old\n");
}

TEST_F(PrivilegedWriteTest, APasswordInMemoryMakesTheProcessUndumpable) {
  ASSERT_TRUE(save_password(context_, "right"));
  ASSERT_TRUE(load_saved_password(context_));
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
}

TEST_F(PrivilegedWriteTest, AStoreThatCannotBeReadIsNeverComposed) {
  test::write_all(context_.hosts_path, "127.0.0.1 localhost\n");
  test::write_all(data_json_path(context_), "[\xFF]");
  const auto written = write_system_hosts_file_with_password(context_, "right");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("无法读取data.json，未写入hosts文件: "))
      << written.error();
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n");
  EXPECT_EQ(sudo_runs(), 0u);
}

TEST(OwnFileErrorTest, NamesTheFileAndDropsTheSignalPhrase) {
  EXPECT_EQ(own_file_error(os_error_text(EACCES), "/h/.zun/data/data.json"),
            "没有访问权限 (os error 13) - 路径: /h/.zun/data/data.json");
  EXPECT_EQ(own_file_error(os_error_text(ENOSPC), "/x"), os_error_text(ENOSPC));
  // A text that names its file already (as a failed save of data.json does) names it once.
  EXPECT_EQ(own_file_error(os_error_text(EACCES) + " - 路径: /h/.zun/data/data.json",
                           "/h/.zun/data/data.json"),
            "没有访问权限 (os error 13) - 路径: /h/.zun/data/data.json");
}

// An interrupted write in place, as a writer leaves it when killed after cutting the file.
TEST_F(PrivilegedWriteTest, TheNextReaderFinishesAnInterruptedWrite) {
  hosts_write_test_hooks.refuse_plain_write = false;
  hosts_write_test_hooks.in_place_only = true;
  test::write_all(context_.hosts_path, "127.0.0.1 loc");
  record_pending("127.0.0.1 localhost\n10.0.0.1 a.test\n");
  EXPECT_EQ(read_file(context_).value(), "127.0.0.1 localhost\n10.0.0.1 a.test\n");
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n10.0.0.1 a.test\n");
  EXPECT_FALSE(test::exists(pending()));
  // The finished text is ZUN's own: the next write keeps nothing as someone else's.
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.2 b.test")));
  EXPECT_EQ(external(), std::vector<std::string>{});
}

TEST_F(PrivilegedWriteTest, TheNextReaderFinishesThroughSudoWithTheStoredPassword) {
  hosts_write_test_hooks.in_place_only = true;
  test::write_all(context_.hosts_path, "");
  record_pending("10.0.0.1 a.test");
  ASSERT_TRUE(save_password(context_, "right"));
  EXPECT_EQ(read_file(context_).value(), "10.0.0.1 a.test");
  EXPECT_FALSE(test::exists(pending()));
  // Without a usable password the record stays for a later command.
  record_pending("10.0.0.2 b.test");
  fs::remove(psd_path(context_));
  EXPECT_EQ(read_file(context_).value(), "10.0.0.1 a.test");
  EXPECT_TRUE(test::exists(pending()));
}

TEST_F(PrivilegedWriteTest, ATornFileIsNeverKeptAsAnotherProgramsChange) {
  hosts_write_test_hooks.refuse_plain_write = false;
  // ZUN wrote a text once, so a differing file would count as someone else's.
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 a.test")));
  test::write_all(context_.hosts_path, "10.0.0.2 b.te");
  record_pending("10.0.0.2 b.test");
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.3 c.test")));
  EXPECT_EQ(hosts(), "10.0.0.3 c.test");
  EXPECT_EQ(external(), std::vector<std::string>{});
  EXPECT_FALSE(test::exists(pending()));
  // A change by hand with no write pending is kept, as before.
  test::write_all(context_.hosts_path, "# by hand\n");
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.4 d.test")));
  EXPECT_EQ(external(), std::vector<std::string>{"# by hand\n"});
}

TEST_F(PrivilegedWriteTest, ThePasswordCommandSupersedesAnInterruptedWrite) {
  hosts_write_test_hooks.in_place_only = true;
  hosts_write_test_hooks.refuse_plain_write = false;
  ASSERT_TRUE(apply_system_hosts(context_, one_entry("10.0.0.1 a.test")));
  ASSERT_TRUE(save_data_json(context_, one_entry("10.0.0.3 c.test")));
  test::write_all(context_.hosts_path, "10.0.0.2 b.te");
  record_pending("10.0.0.2 b.test");
  ASSERT_TRUE(write_system_hosts_file_with_password(context_, "right"));
  EXPECT_EQ(hosts(), "10.0.0.3 c.test");
  EXPECT_FALSE(test::exists(pending()));
  EXPECT_EQ(external(), std::vector<std::string>{});
}

// Kill tests: a writer stopped at random points, then the next command.
struct KillCase {
  const char* name;
  const char* way;  // as hosts_write_loop takes it
  bool in_place;
  friend void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
};

class KilledWriterTest : public PrivilegedWriteTest,
                         public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledWriterTest, HostsFileIsWholeOrFinishedByTheNextCommand) {
  const KillCase& c = GetParam();
  const std::string a(1 << 20, 'a');
  const std::string b(3 << 19, 'b');
  test::write_all(context_.hosts_path, a);
  ASSERT_TRUE(save_password(context_, "right"));
  hosts_write_test_hooks.in_place_only = c.in_place;
  hosts_write_test_hooks.refuse_plain_write = std::string_view(c.way) != "in-place";
  int torn_rounds = 0;
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, progress[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, progress[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that the kill takes sudo and the copy with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    std::string program = HOSTS_WRITE_LOOP;
    std::string target = context_.hosts_path;
    std::string store = "store";
    std::string data_dir = context_.data_dir;
    std::string way = c.way;
    char* argv[] = {program.data(),  target.data(), store.data(),
                    data_dir.data(), way.data(),    nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(progress[1]);
    char byte = 0;
    for (int i = 0; i <= round % 3; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    if (c.in_place && round % 2 == 1) {
      // Wait, bounded, until the file is caught half written, and kill it there.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      struct stat st {};
      while (std::chrono::steady_clock::now() < deadline) {
        if (::stat(target.c_str(), &st) == 0 && st.st_size != static_cast<off_t>(a.size()) &&
            st.st_size != static_cast<off_t>(b.size())) {
          break;
        }
      }
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(progress[0]);
    const std::string left = hosts();
    if (left != a && left != b) {
      ++torn_rounds;
      ASSERT_TRUE(c.in_place) << "round " << round << ": a replaced file was seen torn";
      ASSERT_TRUE(test::exists(pending())) << "round " << round << ": torn without a record";
    }
    if (round % 2 == 0) {
      // The next reader finishes the write, or makes the one the killed save owed: the file is
      // whole, and it reads that.
      const auto read = read_file(context_);
      ASSERT_TRUE(read) << read.error();
      ASSERT_TRUE(*read == a || *read == b) << "round " << round << ": " << read->size();
      ASSERT_EQ(hosts(), *read);
    } else {
      // The next save puts its own text in place.
      const std::string next = round % 4 == 1 ? a : b;
      ASSERT_TRUE(write_data_json(context_, {{"id", "e"}, {"status", "on"}, {"content", next}}));
      ASSERT_EQ(hosts(), next);
    }
    // Whichever came next, the file follows the store.
    ASSERT_EQ(hosts(), compose_hosts_text(context_).value()) << "round " << round;
    ASSERT_FALSE(test::exists(pending())) << "round " << round;
  }
  // No other program wrote the file: nothing, torn or whole, was taken for another's text.
  for (const auto& kept : external()) {
    ADD_FAILURE() << "a text of " << kept.size() << " bytes was kept as another program's";
  }
  if (c.in_place) {
    EXPECT_GT(torn_rounds, 0) << "no write was ever caught in place";
  }
  std::cout << "[          ] " << torn_rounds << " of " << kRounds << " kills left a torn file\n";
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledWriterTest,
                         ::testing::Values(KillCase{"in_place", "in-place", true},
                                           KillCase{"sudo", "sudo", false},
                                           KillCase{"sudo_in_place", "sudo-in-place", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zun
