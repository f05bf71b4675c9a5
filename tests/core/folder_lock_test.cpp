/*
 * Has a second process hold the lock on a store's folder and checks that a command run meanwhile
 * waits, then finishes once the lock is gone. LockHolder starts that process and returns only
 * after it has reported the lock, so the command under test starts against a lock already held.
 * The command runs on its own thread while the test thread looks in /proc/locks for its wait,
 * checks that its files are unchanged, and then ends the holder. Each table row supplies the
 * folder, the command and a test of its effect. The later tests use FolderLock directly, or an
 * AfterReply scope that keeps the lock beyond the command's return.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "after_reply.h"
#include "backups.h"
#include "data_init.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "folder_lock.h"
#include "saved_password.h"
#include "settings_store.h"
#include "system_hosts.h"
#include "temp_home.h"

// Passed to posix_spawn below, so the helper runs with the same environment as the test.
extern char** environ;

namespace zun {
namespace {

using namespace std::chrono_literals;

// How long a step that should happen at once may take on a slow, busy machine.
constexpr auto kBound = 30s;

// Polls the condition until it holds or the bound passes; true when it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = kBound) {
  // The steady clock keeps the bound right when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The condition is tried before the deadline is looked at, so it is evaluated at least once even
  // with a bound of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The kernel's table of locks, when this system shows it.
bool lock_table_readable() {
  return std::ifstream("/proc/locks").good();
}

// Whether this process waits for a flock on the folder, as /proc/locks shows it ("-> FLOCK").
bool waiting_for_lock_on(const std::string& folder) {
  // Locks are listed by device and inode, not by path, so the folder has to be looked up first; a
  // folder that is missing has no waiters.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  char inode[64];
  // Builds the form used in the table: device numbers in hex with at least two digits, inode in
  // decimal. Device 8:1 with inode 1234 gives " 08:01:1234 ". The spaces at both ends keep inode
  // 1234 from matching inside 12345.
  std::snprintf(inode, sizeof inode, " %02x:%02x:%lu ", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  // Spaces again mark a whole field, so that process 42 is not found in 1420. A wait on any thread
  // is listed under the process id, which is why getpid() also finds the command's thread.
  const std::string pid = " " + std::to_string(::getpid()) + " ";
  std::ifstream table("/proc/locks");
  for (std::string line; std::getline(table, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(pid) != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The helper process that holds a folder's lock until its standard input ends.
class LockHolder {
 public:
  LockHolder() = default;
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() {
    // Reached with a live helper when a test fails before letting it go. The check matters: kill()
    // with a pid of -1 would signal every process this user may signal.
    if (pid_ > 0) kill();
    close_fd(input_);
    close_fd(output_);
  }

  // Starts the helper and waits until it says it holds the lock.
  ::testing::AssertionResult start(const std::string& folder) {
    int in[2], out[2];
    // Close-on-exec keeps the helper from inheriting the write end of its own input. With a copy
    // of that end open in the helper, closing it here would never bring the end of input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      return ::testing::AssertionFailure() << "pipe";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so these two ends stay open in
    // the helper as its standard input and output.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv takes pointers to writable characters, so the program path and the folder are copied
    // into strings that live until the spawn returns.
    std::string program = FOLDER_LOCK_HOLDER;
    std::string target = folder;
    char* argv[] = {program.data(), target.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    // The helper's ends are closed here next. If this process kept the write end of the output
    // pipe, a helper that died early would never show up as end of file in the read below.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // posix_spawn returns the error number itself. The pid is reset because its value is
    // unspecified after a failure, and the destructor would otherwise signal it; the pipe ends are
    // already stored and get closed there.
    if (spawned != 0) {
      pid_ = -1;
      return ::testing::AssertionFailure() << "spawn: " << spawned;
    }
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // A pipe may deliver the line in parts, such as "loc" and then "ked\n", so the pieces are
    // collected until the newline has come.
    while (said.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{output_, POLLIN, 0};
      // The time left shrinks with each round, so the whole wait is bounded and not just one read.
      // It is tested first because a negative timeout would make poll wait without end.
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return ::testing::AssertionFailure() << "the helper never said it holds the lock";
      }
      char buffer[64];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) return ::testing::AssertionFailure() << "the helper ended: " << said;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    // Compared as a whole, so that extra output before or after the word counts as a failure too.
    if (said != "locked\n") return ::testing::AssertionFailure() << "the helper said " << said;
    return ::testing::AssertionSuccess();
  }

  // Ends its standard input: it lets go and exits.
  void release() {
    // This was the last open write end, so the helper now reads end of input. Waiting for its exit
    // means that its descriptors, and the lock with them, are gone when release() returns.
    close_fd(input_);
    reap();
  }

  // SIGKILL while it holds the lock.
  void kill() {
    ::kill(pid_, SIGKILL);
    // The kernel drops the lock as it closes the dead process's descriptors; the wait also leaves
    // no zombie behind.
    reap();
  }

 private:
  // Takes the descriptor by reference and marks it closed, so the destructor can run after
  // release() without closing a number that may have been reused.
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void reap() {
    // With a pid of -1, waitpid would wait for any child of the test, so nothing is waited for
    // once the helper has been reaped.
    if (pid_ <= 0) return;
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

// The two ways a holder can lose its lock: by an orderly exit, or by dying with no chance to clean
// up.
enum class Release { CloseInput, Kill };

// One row of the table below. After prepare, done must still be false; otherwise the check made
// while the lock is held would fail, and the one at the end would prove nothing about run.
struct LockedCommand {
  const char* name;
  std::string (*folder)(const Context&);
  Release release;
  // Sets the files up before the helper takes the lock.
  std::function<void(const Context&)> prepare;
  std::function<Result<void>(const Context&)> run;
  // Whether the command has done its work, as its files show.
  std::function<bool(const Context&)> done;
};

// Found by GoogleTest through the argument's namespace; it shows the row's name in place of the
// raw bytes of the struct.
void PrintTo(const LockedCommand& command, std::ostream* out) {
  *out << command.name;
}

std::string read(const std::string& path) {
  return test::read_all(path);
}

// The bracket before and the newline after tie the message to the end of a log line, so a longer
// line that merely contains the text does not count.
bool logged(const Context& c, const std::string& message) {
  return read(log_file_path(c)).find("] " + message + "\n") != std::string::npos;
}

// Has to differ from the default settings, since the UpdateConfig and ResetConfig rows tell by
// comparing the two whether the command has run.
Config other_config(const Context& c) {
  Config config = default_config(c);
  config.theme.theme = "dark";
  return config;
}

const Json kEntryA = Json::parse(R"({"id":"a","content":"10.0.0.1 a.test","status":"on"})");
const Json kEntryB = Json::parse(R"({"id":"b","content":"10.0.0.2 b.test","status":"on"})");

class FolderLockTest : public test::TempHome, public ::testing::WithParamInterface<LockedCommand> {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    test::write_all(context_.hosts_path, "");
  }
};

TEST_P(FolderLockTest, CommandWaitsForAnotherProcessHoldingTheLock) {
  const LockedCommand& command = GetParam();
  command.prepare(context_);
  // A failed ASSERT inside prepare returns from that lambda alone, so the test has to stop itself
  // here.
  if (HasFatalFailure()) return;
  const std::string folder = command.folder(context_);
  std::future<Result<void>> outcome;
  // Declared after the future, so that a failing test kills the helper before waiting on it.
  LockHolder holder;
  ASSERT_TRUE(holder.start(folder));

  const Context context = context_;
  outcome = std::async(std::launch::async, [&command, context] { return command.run(context); });
  // Seeing the wait in the table proves that the command has reached the lock. Without the table,
  // the timeout below is the only sign, and a command that is merely slow to start would pass it
  // too.
  if (lock_table_readable()) {
    ASSERT_TRUE(eventually([&] { return waiting_for_lock_on(folder); }))
        << "the command never waited for the lock";
  }
  EXPECT_EQ(outcome.wait_for(200ms), std::future_status::timeout);
  EXPECT_FALSE(command.done(context_)) << "the command went ahead while the lock was held";

  if (command.release == Release::Kill) {
    holder.kill();
  } else {
    holder.release();
  }
  ASSERT_EQ(outcome.wait_for(kBound), std::future_status::ready);
  const auto result = outcome.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(command.done(context_));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FolderLockTest,
    ::testing::ValuesIn(std::vector<LockedCommand>{
        {"WriteDataJson", entry_store_lock_folder, Release::CloseInput,
         [](const Context& c) { ASSERT_TRUE(save_data_json(c, Json::array())); },
         [](const Context& c) { return write_data_json(c, kEntryA); },
         [](const Context& c) { return read(c.hosts_path) == "10.0.0.1 a.test"; }},
        {"DeleteDataJson", entry_store_lock_folder, Release::Kill,
         [](const Context& c) {
           ASSERT_TRUE(save_data_json(c, Json::array({kEntryA, kEntryB})));
           test::write_all(c.hosts_path, "10.0.0.1 a.test\n10.0.0.2 b.test");
         },
         [](const Context& c) { return delete_data_json_cmd(c, "a"); },
         [](const Context& c) { return read(c.hosts_path) == "10.0.0.2 b.test"; }},
        {"PasswordCommand", entry_store_lock_folder, Release::CloseInput,
         [](const Context& c) {
           // The file already holds the text, so no sudo runs.
           ASSERT_TRUE(save_data_json(c, Json::array({kEntryA})));
           test::write_all(c.hosts_path, "10.0.0.1 a.test");
         },
         [](const Context& c) { return write_system_hosts_file_with_password(c, "typed"); },
         [](const Context& c) { return logged(c, "hosts文件内容未变化，跳过写入"); }},
        {"SavePassword", entry_store_lock_folder, Release::Kill, [](const Context&) {},
         [](const Context& c) { return save_password(c, "typed"); },
         [](const Context& c) { return !read(psd_path(c)).empty(); }},
        {"UpdateConfig", config_lock_folder, Release::Kill,
         [](const Context& c) { ASSERT_TRUE(write_config(c, default_config(c))); },
         [](const Context& c) { return update_config(c, other_config(c)); },
         [](const Context& c) { return read_config(c).value() == other_config(c); }},
        {"ResetConfig", config_lock_folder, Release::CloseInput,
         [](const Context& c) { ASSERT_TRUE(write_config(c, other_config(c))); },
         [](const Context& c) { return reset_config(c); },
         [](const Context& c) { return read_config(c).value() == default_config(c); }},
        {"InitDataFillsAnEmptyConfig", config_lock_folder, Release::Kill,
         [](const Context& c) { test::write_all(config_json_path(c), ""); },
         [](const Context& c) { return init_data(c); },
         [](const Context& c) { return !read(config_json_path(c)).empty(); }},
    }),
    [](const ::testing::TestParamInfo<LockedCommand>& param) {
      // Gives names such as "DeleteDataJsonHolderKilled"; GoogleTest accepts only letters, digits
      // and underscores here.
      return std::string(param.param.name) +
             (param.param.release == Release::Kill ? "HolderKilled" : "HolderLetsGo");
    });

class FolderLockPlacesTest : public test::TempHome {};

// At namespace scope because a signal handler cannot capture anything, and atomic because the
// waiting thread sets it while the test thread polls it.
std::atomic<bool> interrupted{false};

TEST_F(FolderLockPlacesTest, AWaitInterruptedByASignalGoesOnWaiting) {
  if (!lock_table_readable()) GTEST_SKIP() << "/proc/locks cannot show who waits";
  make_layout();
  const std::string folder = entry_store_lock_folder(context_);
  // A handler installed without SA_RESTART: the signal ends the wait with EINTR.
  struct SavedHandler {
    // Puts the earlier handler back at the end of the test. Being declared before the thread, it
    // is destroyed after the thread has been joined, so the test's handler stays in place for as
    // long as the waiter runs.
    struct sigaction action = {};
    ~SavedHandler() { ::sigaction(SIGUSR1, &action, nullptr); }
  } saved;
  struct sigaction action = {};
  action.sa_handler = [](int) { interrupted = true; };
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved.action), 0);
  interrupted = false;

  std::atomic<bool> held{false};
  std::jthread waiter;  // joined last, once the helper below has let go or been killed
  {
    LockHolder holder;
    ASSERT_TRUE(holder.start(folder));
    // The lock is a temporary: it is taken, asked whether it is held, and let go again within this
    // one statement.
    waiter = std::jthread([&] { held = FolderLock(folder).held(); });
    // The signal must find the thread already blocked, or it would interrupt nothing and the test
    // would pass without trying the case.
    ASSERT_TRUE(eventually([&] { return waiting_for_lock_on(folder); }));
    ::pthread_kill(waiter.native_handle(), SIGUSR1);
    ASSERT_TRUE(eventually([] { return interrupted.load(); }));
    ASSERT_TRUE(eventually([&] { return waiting_for_lock_on(folder); }))
        << "the interrupted wait was not taken up again";
    holder.release();
  }
  // Joined before the flag is read, so the result of the lock attempt has been stored by then.
  waiter.join();
  EXPECT_TRUE(held);
}

TEST_F(FolderLockPlacesTest, AFolderThatCannotBeOpenedIsNotLockedAndDoesNotWait) {
  test::write_all(home_ + "/file", "x");
  for (const std::string& place : {home_ + "/missing", home_ + "/file"}) {
    const FolderLock lock(place);
    EXPECT_FALSE(lock.held()) << place;
  }
}

TEST_F(FolderLockPlacesTest, LocksTheFoldersThatHoldTheStores) {
  EXPECT_EQ(entry_store_lock_folder(context_),
            std::filesystem::path(data_json_path(context_)).parent_path().string());
  EXPECT_EQ(config_lock_folder(context_),
            std::filesystem::path(config_json_path(context_)).parent_path().string());
  make_layout();
  const FolderLock lock(entry_store_lock_folder(context_));
  EXPECT_TRUE(lock.held());
  // Taking it adds nothing to the folder.
  EXPECT_TRUE(std::filesystem::is_empty(entry_store_lock_folder(context_)));
}

// Work left for after an answer keeps the store locked until it has run; a second change made in
// the same scope runs that work first instead of waiting on its own lock forever.
TEST_F(FolderLockPlacesTest, WorkLeftForAfterTheAnswerHoldsTheLockUntilItRuns) {
  ASSERT_TRUE(init_data(context_));
  test::write_all(context_.hosts_path, "");
  // A flock belongs to one opening of the folder, so a fresh open in this same process conflicts
  // with a lock held through another descriptor. LOCK_NB makes the probe fail at once instead of
  // waiting, and a lock it does get goes away with the close.
  const auto locked_elsewhere = [&] {
    const int fd = ::open(entry_store_lock_folder(context_).c_str(), O_RDONLY | O_DIRECTORY);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
  };
  const auto last_kept = [&] { return last_written_hosts_text(context_).value_or("(none)"); };
  {
    AfterReply after;
    ASSERT_TRUE(write_data_json(context_,
                                Json::parse(R"({"id":"a","status":"on","content":"10.0.0.1 a"})")));
    EXPECT_TRUE(after.pending());
    EXPECT_EQ(test::read_all(context_.hosts_path), "10.0.0.1 a");
    // The hosts file is already written, but the record of the last written text is part of the
    // work left for later.
    EXPECT_EQ(last_kept(), "(none)");
    EXPECT_TRUE(locked_elsewhere());
    ASSERT_TRUE(switch_entry(context_, "a", "off"));
    EXPECT_EQ(last_kept(), "10.0.0.1 a");
    after.run();
    EXPECT_FALSE(after.pending());
    EXPECT_FALSE(locked_elsewhere());
    EXPECT_EQ(last_kept(), test::read_all(context_.hosts_path));
  }
  // Outside a scope the work runs at once.
  ASSERT_TRUE(switch_entry(context_, "a", "on"));
  EXPECT_EQ(last_kept(), "10.0.0.1 a");
}

}  // namespace
}  // namespace zun
