#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <future>
#include <string>
#include <utility>

#include "hosts_file_write.h"
#include "hosts_helper.h"
#include "polkit_session.h"
#include "temp_home.h"

namespace zun {
namespace {

// The helper's conversation served on a thread, over pipes, for the stand-in hosts file.
class HostsHelperTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    test::write_all(context_.hosts_path, "127.0.0.1 old\n");
    int to[2], from[2];
    ASSERT_EQ(::pipe2(to, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from, O_CLOEXEC), 0);
    helper_in_ = to[0];
    to_helper_ = to[1];
    from_helper_ = from[0];
    helper_out_ = from[1];
  }
  void TearDown() override {
    close_input();
    if (served_.valid()) served_.wait();
    for (int fd : {helper_in_, from_helper_, helper_out_}) {
      if (fd >= 0) ::close(fd);
    }
    hosts_write_test_hooks = {};
    TempHome::TearDown();
  }

  void start(HostsHelperLimits limits = {}) {
    // The helper's output closes as it ends, as the program's would when it exits.
    const int out = std::exchange(helper_out_, -1);
    served_ = std::async(std::launch::async, [this, limits, out] {
      const HelperEnd how = serve_hosts_requests(helper_in_, out, context_.hosts_path, limits);
      ::close(out);
      return how;
    });
    EXPECT_EQ(line(), kHelperReadyLine);
  }
  void send(std::string_view bytes) const {
    ASSERT_EQ(::write(to_helper_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string request(std::string_view text) const {
    send("write " + std::to_string(text.size()) + "\n");
    send(text);
    return line();
  }
  // One answer line; empty once the helper ended.
  std::string line() const {
    std::string out;
    char c;
    while (::read(from_helper_, &c, 1) == 1) {
      out += c;
      if (c == '\n') break;
    }
    return out;
  }
  void close_input() {
    if (to_helper_ >= 0) ::close(to_helper_);
    to_helper_ = -1;
  }
  HelperEnd end() { return served_.get(); }
  std::string hosts() const { return test::read_all(context_.hosts_path); }

  int helper_in_ = -1, to_helper_ = -1, from_helper_ = -1, helper_out_ = -1;
  std::future<HelperEnd> served_;
};

std::string error_line(const char* text) {
  return std::string(kHelperErrorPrefix) + text + "\n";
}

TEST_F(HostsHelperTest, ServesWritesUntilItsInputEnds) {
  start();
  EXPECT_EQ(request("10.0.0.1 a.test\n"), kHelperOkLine);
  EXPECT_EQ(hosts(), "10.0.0.1 a.test\n");
  // An empty text is a hosts file with no enabled entry.
  EXPECT_EQ(request(""), kHelperOkLine);
  EXPECT_EQ(hosts(), "");
  EXPECT_EQ(request("# 中文注释\n10.0.0.2 b.test"), kHelperOkLine);
  EXPECT_EQ(hosts(), "# 中文注释\n10.0.0.2 b.test");
  close_input();
  EXPECT_EQ(end(), HelperEnd::InputClosed);
}

TEST_F(HostsHelperTest, KeepsOwnerModeAndExtendedAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  ASSERT_EQ(::chown(context_.hosts_path.c_str(), 1234, 2345), 0);
  ASSERT_EQ(::chmod(context_.hosts_path.c_str(), 0640), 0);
  // trusted.* attributes are kept by every file system that keeps attributes, for root.
  const bool has_attribute =
      ::setxattr(context_.hosts_path.c_str(), "trusted.zun-test", "kept", 4, 0) == 0;
  struct stat before {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &before), 0);
  start();
  EXPECT_EQ(request("10.0.0.3 c.test"), kHelperOkLine);
  struct stat after {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by rename, not rewritten";
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 2345u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (has_attribute) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(context_.hosts_path.c_str(), "trusted.zun-test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  EXPECT_EQ(hosts(), "10.0.0.3 c.test");
}

TEST_F(HostsHelperTest, RefusesTextThatIsNotUtf8AndServesTheNext) {
  start();
  for (const std::string bad : {"10.0.0.1 \xff.test", "\xc0\xaf", "ok\xed\xa0\x80"}) {
    EXPECT_EQ(request(bad), error_line(kHelperNotUtf8Text));
    EXPECT_EQ(hosts(), "127.0.0.1 old\n");
  }
  EXPECT_EQ(request("10.0.0.4 d.test"), kHelperOkLine);
}

TEST_F(HostsHelperTest, RefusesTextAboveTheCapAndEnds) {
  start();
  // The body is never read: the size alone is refused.
  send("write " + std::to_string(kHelperSizeCap + 1) + "\n");
  EXPECT_EQ(line(), error_line(kHelperTooLargeText));
  EXPECT_EQ(end(), HelperEnd::TooLarge);
  EXPECT_EQ(hosts(), "127.0.0.1 old\n");
  EXPECT_EQ(line(), "") << "nothing more is answered";
}

TEST_F(HostsHelperTest, TakesATextOfExactlyTheCap) {
  HostsHelperLimits limits;
  limits.size_cap = 1000;
  start(limits);
  EXPECT_EQ(request(std::string(1000, '#')), kHelperOkLine);
  EXPECT_EQ(request(std::string(1001, '#')), error_line(kHelperTooLargeText));
  EXPECT_EQ(hosts(), std::string(1000, '#'));
}

TEST_F(HostsHelperTest, EndsOnRequestsItDoesNotKnow) {
  for (const char* bad : {"read /etc/shadow\n", "write -1\n", "write 12x\n", "write \n"}) {
    SCOPED_TRACE(bad);
    TearDown();
    SetUp();
    start();
    send(bad);
    EXPECT_EQ(line(), error_line(kHelperBadRequestText));
    EXPECT_EQ(end(), HelperEnd::BadRequest);
    EXPECT_EQ(hosts(), "127.0.0.1 old\n");
  }
}

TEST_F(HostsHelperTest, ATextCutShortIsNotWritten) {
  start();
  send("write 100\n10.0.0.5 e.test");
  close_input();
  EXPECT_EQ(line(), error_line(kHelperBadRequestText));
  EXPECT_EQ(end(), HelperEnd::BadRequest);
  EXPECT_EQ(hosts(), "127.0.0.1 old\n");
}

TEST_F(HostsHelperTest, EndsWhenUnusedForItsIdleLimit) {
  HostsHelperLimits limits;
  limits.idle = std::chrono::milliseconds(50);
  limits.parent_check = std::chrono::milliseconds(10);
  start(limits);
  EXPECT_EQ(request("10.0.0.6 f.test"), kHelperOkLine);
  // No request follows: the helper ends by itself, its input still open.
  EXPECT_EQ(end(), HelperEnd::Idle);
  EXPECT_EQ(line(), "");
}

// A write in place that fails midway (here the file size limit, as a full disk would) puts the
// old text back before it answers.
TEST_F(HostsHelperTest, AFailedWriteInPlacePutsTheOldTextBack) {
  const std::string old_text = "127.0.0.1 old\n# kept as it was\n";
  test::write_all(context_.hosts_path, old_text);
  hosts_write_test_hooks.in_place_only = true;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = write_system_hosts_file(context_.hosts_path, std::string(10000, 'x'));
    const bool told = !written && written.error().find("os error 27") != std::string::npos;
    ::_exit(told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed with EFBIG";
  EXPECT_EQ(hosts(), old_text);
  // The same file written in place without a limit takes the new text.
  ASSERT_TRUE(write_system_hosts_file(context_.hosts_path, "10.0.0.7 g.test"));
  EXPECT_EQ(hosts(), "10.0.0.7 g.test");
}

// Without pkexec on the search path polkit cannot ask, and the caller turns to sudo.
TEST(PolkitSessionTest, WithoutPkexecPolkitIsUnavailable) {
  const test::ScopedEnv path("PATH", "/nonexistent");
  EXPECT_EQ(find_pkexec(), "");
  PolkitSession session(false, "/bin/true");
  const auto answer = session.write_hosts("10.0.0.8 h.test");
  EXPECT_EQ(answer.outcome, PolkitOutcome::Unavailable);
  EXPECT_FALSE(session.is_running());
}

TEST(PolkitSessionTest, TheHelperIsLookedForBesideTheProgram) {
  // The test program lies in the build tree's tests/; its "prefix" is the build tree.
  std::string exe(4096, '\0');
  exe.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", exe.data(), exe.size())));
  const std::string bin = exe.substr(0, exe.rfind('/'));
  EXPECT_EQ(hosts_helper_path(), bin.substr(0, bin.rfind('/')) + "/libexec/zun/zun-hosts-helper");
}

}  // namespace
}  // namespace zun
