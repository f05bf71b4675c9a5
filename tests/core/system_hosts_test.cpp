/*
 * Tests how the enabled entries of the store become the text of the hosts file, and how that file
 * is replaced. The fixture points the hosts path into a temporary home, so the system's own file
 * is not touched. The central promise is that a reader sees the old or the new text in full, even
 * if the writer is killed; a separate writer program is started and killed to check it. The
 * remaining tests cover reading, error texts and the path that uses sudo.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "entry_store.h"
#include "file_io.h"
#include "saved_password.h"
#include "system_hosts.h"
#include "temp_home.h"

// posix_spawn takes the environment explicitly; passing this one gives the child the test's own
// variables.
extern char** environ;

namespace zun {
namespace {

class SystemHostsTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
  }
  // Returns void because ASSERT_TRUE needs it. A failure here ends only this helper, while the
  // calling test goes on and is marked failed.
  void store(const char* entries) const {
    ASSERT_TRUE(save_data_json(context_, Json::parse(entries)));
  }
  std::string hosts() const { return test::read_all(context_.hosts_path); }
};

TEST_F(SystemHostsTest, ApplyWritesComposedTextAndLogs) {
  test::write_all(context_.hosts_path, "old content\n");
  store(R"([{"status":"on","content":"127.0.0.1 a\r\n"},{"status":"on","content":"::1 b"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  // Contents are joined with one newline and otherwise kept. The first entry already ends in \r\n,
  // so the joint shows as \r\n\n, and nothing is added after the last entry.
  EXPECT_EQ(hosts(), "127.0.0.1 a\r\n\n::1 b");
  EXPECT_NE(test::read_all(log_file_path(context_)).find("] 系统hosts文件写入成功\n"),
            std::string::npos);
}

// With only disabled entries the composed text is empty, and it is still written, so old content
// does not linger.
TEST_F(SystemHostsTest, NoEnabledEntryEmptiesTheFile) {
  test::write_all(context_.hosts_path, "old");
  store(R"([{"status":"off","content":"x"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_EQ(hosts(), "");
}

TEST_F(SystemHostsTest, StoreErrorsComeBackUnchanged) {
  test::write_all(data_json_path(context_), "{}");
  EXPECT_EQ(apply_system_hosts(context_).error(), "data.json 不是有效的数组格式");
  test::write_all(data_json_path(context_), "[");
  EXPECT_TRUE(apply_system_hosts(context_).error().starts_with("解析JSON失败: "));
}

// The store is valid and only the target's directory is missing, so the error comes from the write
// and has no prefix.
TEST_F(SystemHostsTest, OtherWriteFailuresAreTheSystemText) {
  context_.hosts_path = home_ + "/missing/hosts";
  store("[]");
  EXPECT_EQ(apply_system_hosts(context_).error(), "No such file or directory (os error 2)");
}

TEST_F(SystemHostsTest, ReplacementKeepsModeAndFollowsSymbolicLinks) {
  const std::string real = home_ + "/etc-hosts";
  test::write_all(real, "old");
  ::chmod(real.c_str(), 0640);
  // The hosts path is a link to the real file. Renaming a new file over the link itself would turn
  // it into a regular file and leave the real one with its old text, so the replacement has to
  // happen at the link's target.
  std::filesystem::create_symlink(real, context_.hosts_path);
  ASSERT_TRUE(write_system_hosts_file(context_.hosts_path, "new text"));
  EXPECT_TRUE(std::filesystem::is_symlink(context_.hosts_path));
  EXPECT_EQ(test::read_all(real), "new text");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside the target.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home_)) ++files;
  EXPECT_EQ(files, 3u);  // .zun, etc-hosts, hosts
}

TEST_F(SystemHostsTest, KilledWriterNeverLeavesAPartialFile) {
  // The two texts differ in letter and length, 1 MiB against 1.5 MiB, so a cut or mixed file
  // equals neither. Their size also makes a write long enough for a kill to land inside it.
  const std::string a(1 << 20, 'a');
  const std::string b(3 << 19, 'b');
  test::write_all(context_.hosts_path, a);
  for (int round = 0; round < 200; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reports progress on its standard output, which is tied to the pipe here. The
    // actions run in the order they are added.
    posix_spawn_file_actions_adddup2(&actions, progress[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, progress[0]);
    std::string program = HOSTS_WRITE_LOOP;
    std::string target = context_.hosts_path;
    // argv needs writable char pointers and a null at its end, hence the local string copies.
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(progress[1]);
    // Let it finish a varying number of writes, then kill it in the middle of the next one.
    char byte = 0;
    // Rounds wait for one, two or three bytes in turn. The parent has closed its own write end, so
    // a child that dies early makes read() return 0 and the assertion fail instead of hanging.
    for (int i = 0; i <= round % 3; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(progress[0]);
    // Read only after waitpid, when the writer is certainly gone. Either text is right, depending
    // on which write finished last.
    const std::string text = hosts();
    ASSERT_TRUE(text == a || text == b) << "round " << round << ": " << text.size() << " bytes";
  }
}

// What lies beside the hosts file.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified. Sorting lets two listings be compared directly and searched
  // with binary_search.
  std::sort(names.begin(), names.end());
  return names;
}

struct TempFileCase {
  const char* name;
  // True makes the writer behave as if the file system had no O_TMPFILE, so the named temporary
  // file is tested on any system.
  bool refuse_unnamed;
  // Files a writer killed between its temporary file's last byte and the rename leaves beside the
  // hosts file.
  std::size_t left_behind;
  friend void PrintTo(const TempFileCase& c, std::ostream* os) { *os << c.name; }
};

class TempFileTest : public SystemHostsTest, public ::testing::WithParamInterface<TempFileCase> {
 protected:
  void SetUp() override {
    SystemHostsTest::SetUp();
    if (!GetParam().refuse_unnamed) {
      // Tries an unnamed file in the directory that holds the hosts file, since support depends on
      // the file system. Where it fails, the row is skipped, not failed.
      const int fd = ::open(home_.c_str(), O_TMPFILE | O_WRONLY, 0600);
      if (fd < 0) GTEST_SKIP() << "this file system refuses unnamed files";
      ::close(fd);
    }
  }
  void TearDown() override {
    // The hooks are shared by the whole process; left set, they would change how later tests
    // write.
    temp_file_test_hooks = {};
    SystemHostsTest::TearDown();
  }
};

TEST_P(TempFileTest, ReplacesByRenameKeepingTheMode) {
  temp_file_test_hooks.refuse_unnamed = GetParam().refuse_unnamed;
  test::write_all(context_.hosts_path, "old");
  ::chmod(context_.hosts_path.c_str(), 0644);
  const auto before = names_in(home_);
  struct stat old_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &old_file), 0);
  ASSERT_TRUE(write_system_hosts_file(context_.hosts_path, "new text"));
  EXPECT_EQ(hosts(), "new text");
  struct stat new_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &new_file), 0);
  // The old file still holds its inode while the new one is created, so different numbers prove a
  // replacement.
  EXPECT_NE(new_file.st_ino, old_file.st_ino);  // a new file put in place, not a rewrite
  EXPECT_EQ(new_file.st_mode & 07777, 0644u);
  EXPECT_EQ(names_in(home_), before);
}

// Stopped deterministically at that moment and killed there.
TEST_P(TempFileTest, KilledWriterLeavesOnlyWhatTheFileSystemForces) {
  const std::string a(1 << 20, 'a');
  test::write_all(context_.hosts_path, a);
  const auto before = names_in(home_);
  int progress[2];
  ASSERT_EQ(::pipe(progress), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, progress[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, progress[0]);
  std::string program = HOSTS_WRITE_LOOP;
  std::string target = context_.hosts_path;
  // The hook set in this process does not reach a spawned program, so the choice travels as an
  // argument.
  std::string mode = GetParam().refuse_unnamed ? "named" : "unnamed";
  char* argv[] = {program.data(), target.data(), mode.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(progress[1]);
  char byte = 0;
  // The byte `s` tells that the writer has stopped at the chosen moment. The result is only stored
  // here and asserted after the child is killed and reaped, so a failure leaves no process behind.
  const bool stopped = ::read(progress[0], &byte, 1) == 1 && byte == 's';
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(progress[0]);
  ASSERT_TRUE(stopped);
  // The rename has not happened yet, so the old text must be complete.
  EXPECT_EQ(hosts(), a);
  std::vector<std::string> extra;
  for (const auto& name : names_in(home_)) {
    if (!std::binary_search(before.begin(), before.end(), name)) extra.push_back(name);
  }
  ASSERT_EQ(extra.size(), GetParam().left_behind);
  for (const auto& name : extra) EXPECT_TRUE(name.starts_with(".hosts.zun-")) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TempFileTest,
                         ::testing::Values(TempFileCase{"unnamed", false, 0},
                                           // Where O_TMPFILE is refused: a named file, as before.
                                           TempFileCase{"named_where_unnamed_is_refused", true, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// Mixed line ends, a blank line and a missing final newline all come back as they are.
TEST_F(SystemHostsTest, ReadFileReturnsTextUnchanged) {
  test::write_all(context_.hosts_path, "127.0.0.1 localhost\r\n\n# end");
  EXPECT_EQ(read_file(context_).value(), "127.0.0.1 localhost\r\n\n# end");
}

TEST_F(SystemHostsTest, ReadFileFailures) {
  test::write_all(context_.hosts_path, "\xFF\xFE");
  EXPECT_EQ(read_file(context_).error(),
            "读取hosts文件失败: stream did not contain valid UTF-8 - 路径: " + context_.hosts_path);
  std::filesystem::remove(context_.hosts_path);
  EXPECT_EQ(read_file(context_).error(),
            "读取hosts文件失败: No such file or directory (os error 2)"
            " - 路径: " +
                context_.hosts_path);
}

TEST_F(SystemHostsTest, PasswordCommandSkipsAnUnchangedFileAndStoresThePassword) {
  test::ScopedEnv user("USER", "alice");
  test::write_all(context_.hosts_path, "\n 127.0.0.1 a \n");
  store(R"([{"status":"on","content":"127.0.0.1 a"}])");
  // No sudo runs: the file already holds the text, apart from white space at its ends.
  test::ScopedEnv path("PATH", "/nonexistent");
  // PATH leads nowhere, so a sudo looked up through it would not be found. Success therefore shows
  // that the comparison ended the work early, and the unchanged white space below shows that
  // nothing was rewritten.
  ASSERT_TRUE(write_system_hosts_file_with_password(context_, "typed"));
  EXPECT_NE(test::read_all(log_file_path(context_)).find("hosts文件内容未变化，跳过写入"),
            std::string::npos);
  EXPECT_EQ(hosts(), "\n 127.0.0.1 a \n");
}

TEST_F(SystemHostsTest, PasswordCommandRefusesAnEmptyPassword) {
  EXPECT_EQ(write_system_hosts_file_with_password(context_, "").error(), "密码不能为空");
}

// The sudo path first puts the text in a temporary file under the data directory. Without that
// directory it stops there, with a prefix naming this step.
TEST_F(SystemHostsTest, SudoWriterNeedsItsTemporaryDirectory) {
  std::filesystem::remove_all(context_.data_dir + "/tmp");
  const auto written = write_hosts_with_sudo(context_, "x", context_.hosts_path, "pw");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "创建临时文件失败: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zun
