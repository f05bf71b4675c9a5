/*
 * Writes the hosts text through a helper process that pkexec starts, and keeps that process so
 * that one authorisation serves several writes. write_hosts drops a dead or long idle helper, lets
 * start_locked launch one and wait for its greeting, and then has send_locked pass the request and
 * read one reply line. The process id, both pipe ends and the unread bytes belong together and are
 * guarded by mutex_, which the _locked methods expect to be held. A refusal is remembered, and
 * ask_again must be called before the user is asked again.
 */
#include "polkit_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "hosts_helper.h"
#include "os_error.h"
#include "process_spawn.h"
#include "sigpipe_guard.h"
#include "unicode_space.h"
#include "utf8.h"

extern char** environ;

namespace zun {
namespace {

constexpr const char* kFailurePrefix = "系统授权写入hosts文件失败: ";
// The helper ends itself after 15 minutes unused; one that has been idle nearly as long is
// replaced before a write rather than found gone halfway through it.
constexpr auto kReuseLimit = std::chrono::minutes(14);

// pkexec's environment: the program's with LC_ALL=C, so that its refusals are the English texts
// looked for below.
std::vector<std::string> pkexec_environment() {
  return environment_in_c_locale();
}

bool contains(std::string_view text, std::string_view phrase) {
  return text.find(phrase) != std::string_view::npos;
}

// What pkexec's end without the helper's greeting means: the user or polkit said no, there is no
// way to ask (or nothing to run), or something else went wrong.
PolkitAnswer pkexec_refusal(int status, const std::string& standard_error) {
  const std::string text = std::string(trim_unicode_space(utf8_lossy(standard_error)));
  const bool exited = WIFEXITED(status);
  // pkexec exits with 126 when the authorisation was not obtained, for instance because the dialog
  // was dismissed. This is tested first, so a refusal is not taken for a missing agent.
  if ((exited && WEXITSTATUS(status) == 126) || contains(text, "Not authorized")) {
    return {PolkitOutcome::NotAuthorised, text};
  }
  for (const std::string_view unavailable :
       {"No authentication agent found", "Error creating textual authentication agent",
        "must be setuid root", "Error accessing", "Cannot run program"}) {
    if (contains(text, unavailable)) return {PolkitOutcome::Unavailable, text};
  }
  std::string cause = text;
  // With nothing on standard error the status has to serve as the cause, such as "pkexec exit
  // status 127".
  if (cause.empty()) {
    cause = exited ? "pkexec exit status " + std::to_string(WEXITSTATUS(status))
                   : "pkexec ended by signal " + std::to_string(WTERMSIG(status));
  }
  return {PolkitOutcome::Failed, kFailurePrefix + without_permission_signal(cause)};
}

// A pipe may accept only part of the bytes, so the rest is sent in further rounds. On failure
// errno is left for the caller to read.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  // The -1 makes a second close harmless. Otherwise it could hit a descriptor that has since been
  // given to something else.
  fd = -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace

std::string hosts_helper_path() {
  std::string exe(4096, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (size <= 0) return {};
  // readlink reports a length and adds no terminator, so the buffer is cut to that length.
  exe.resize(static_cast<std::size_t>(size));
  // The last two parts of the path are dropped: /usr/bin/zun gives /usr/bin, then the prefix /usr.
  const std::string bin = exe.substr(0, exe.find_last_of('/'));
  const std::string prefix = bin.substr(0, bin.find_last_of('/'));
  return prefix + "/" + kHostsHelperRelativePath;
}

std::string find_pkexec() {
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The last directory sets at to one past the size, which ends the loop. Empty parts are skipped,
  // not read as the current directory, so "/a::/b" tries only /a and /b.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string_view::npos) end = dirs.size();
    const std::string dir(dirs.substr(at, end - at));
    if (!dir.empty()) {
      const std::string candidate = dir + "/pkexec";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    at = end + 1;
  }
  return {};
}

bool polkit_action_installed() {
  return ::access(kPolkitPolicyPath, R_OK) == 0 && ::access(hosts_helper_path().c_str(), X_OK) == 0;
}

bool has_controlling_terminal() {
  // Opening /dev/tty succeeds only for a process with a controlling terminal, and O_NOCTTY keeps
  // the test from acquiring one.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

PolkitSession::PolkitSession(bool terminal_agent, std::string helper)
    : terminal_agent_(terminal_agent), helper_(std::move(helper)) {}

PolkitSession::~PolkitSession() {
  close();
}

void PolkitSession::close() {
  const std::lock_guard lock(mutex_);
  end_locked();
}

bool PolkitSession::is_running() {
  const std::lock_guard lock(mutex_);
  // exited_locked has already collected the process; end_locked then closes the pipes and clears
  // the bytes left over from it.
  if (pid_ >= 0 && exited_locked()) end_locked();
  return pid_ >= 0;
}

void PolkitSession::end_locked() {
  // The helper ends as its input does.
  close_fd(to_helper_);
  close_fd(from_helper_);
  unread_.clear();
  // The pipes must be closed before this wait: a helper still waiting for input would not end, and
  // the wait would block with the mutex held.
  if (pid_ >= 0) (void)wait_for(pid_);
  pid_ = -1;
}

bool PolkitSession::exited_locked() {
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  // Zero means that the child is still running. Once it is collected, pid_ is cleared so that
  // end_locked does not wait for it again.
  if (done != pid_) return false;
  pid_ = -1;
  return true;
}

// Returns one line with its line feed and keeps what was read beyond it in unread_ for the next
// call. False means that the pipe ended or failed before a full line came.
bool PolkitSession::read_line_locked(std::string& line) {
  for (;;) {
    const std::size_t feed = unread_.find('\n');
    if (feed != std::string::npos) {
      line = unread_.substr(0, feed + 1);
      unread_.erase(0, feed + 1);
      return true;
    }
    char chunk[4096];
    const ssize_t n = ::read(from_helper_, chunk, sizeof chunk);
    if (n > 0) {
      unread_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
}

PolkitAnswer PolkitSession::start_locked() {
  const std::string pkexec = find_pkexec();
  // The early returns leave pid_ at -1, by which write_hosts recognises that no helper is running.
  if (pkexec.empty()) return {PolkitOutcome::Unavailable, "pkexec is not installed"};
  if (helper_.empty() || ::access(helper_.c_str(), X_OK) != 0) {
    return {PolkitOutcome::Unavailable, "zun-hosts-helper is not installed"};
  }
  // O_CLOEXEC keeps the program's own pipe ends out of the child. A helper that inherited the
  // writing end of its input would never see that input end.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return {PolkitOutcome::Unavailable, os_error_text(errno)};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int fd : in) ::close(fd);
    return {PolkitOutcome::Unavailable, os_error_text(error)};
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return {PolkitOutcome::Unavailable, os_error_text(error)};
  }
  std::vector<std::string> arguments{"pkexec"};
  // Without this option pkexec may ask for the password on the terminal by itself.
  if (!terminal_agent_) arguments.emplace_back("--disable-internal-agent");
  arguments.push_back(helper_);
  const Spawned started = spawn_program(pkexec, std::move(arguments), pkexec_environment(),
                                        {.in = in[0], .out = out[1], .err = err[1]});
  const pid_t pid = started.pid;
  // The child has its own copies of these ends. If they stayed open here, the reads below would
  // not see the end of the output when pkexec exits.
  for (int fd : {in[0], out[1], err[1]}) ::close(fd);
  if (started.error != 0) {
    for (int fd : {in[1], out[0], err[0]}) ::close(fd);
    return {PolkitOutcome::Unavailable, "pkexec: " + os_error_text(started.error)};
  }
  pid_ = pid;
  to_helper_ = in[1];
  from_helper_ = out[0];

  // Until the helper greets, pkexec is asking polkit (and polkit perhaps the user); what pkexec
  // says on standard error tells a refusal from a missing agent.
  std::string errors;
  int error_fd = err[0];
  // Both pipes are watched together, so pkexec cannot stall on a full error pipe while this side
  // waits for the greeting. There is no time limit, as the user may be typing a password.
  while (from_helper_ >= 0 && unread_.find('\n') == std::string::npos) {
    pollfd fds[2] = {{from_helper_, POLLIN, 0}, {error_fd, POLLIN, 0}};
    if (::poll(fds, error_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char chunk[4096];
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(from_helper_, chunk, sizeof chunk);
      if (n > 0) {
        unread_.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(from_helper_);
      }
    }
    if (error_fd >= 0 && fds[1].revents != 0) {
      const ssize_t n = ::read(error_fd, chunk, sizeof chunk);
      if (n > 0) {
        // Past 64 KiB the text is still read but no longer stored, so a talkative child is neither
        // blocked nor able to fill the memory.
        if (errors.size() < 65536) errors.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(error_fd);
      }
    }
  }
  std::string greeting;
  // The loop stopped at a line feed or at the end of the output, so this read does not block when
  // a greeting is there.
  if (from_helper_ >= 0 && read_line_locked(greeting) && greeting == kHelperReadyLine) {
    // The helper writes nothing on standard error; nobody needs to read it any more.
    close_fd(error_fd);
    last_used_ = std::chrono::steady_clock::now();
    // Here Written means only that the helper is ready; no hosts text has been sent yet.
    return {PolkitOutcome::Written, {}};
  }
  // pkexec ended without running the helper (or something else answered): collect what it said.
  close_fd(to_helper_);
  close_fd(from_helper_);
  unread_.clear();
  while (error_fd >= 0) {
    char chunk[4096];
    const ssize_t n = ::read(error_fd, chunk, sizeof chunk);
    if (n > 0) {
      if (errors.size() < 65536) errors.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close_fd(error_fd);
    }
  }
  // Standard error was read to its end first, so the child is not stuck writing while it is waited
  // for.
  const int status = wait_for(pid_);
  pid_ = -1;
  // A line that is not the greeting says more than the exit status does, so it is reported
  // instead.
  if (!greeting.empty()) {
    return {PolkitOutcome::Failed, std::string(kFailurePrefix) + "未知的应答: " +
                                       std::string(trim_unicode_space(utf8_lossy(greeting)))};
  }
  return pkexec_refusal(status, errors);
}

PolkitAnswer PolkitSession::send_locked(std::string_view text, bool& helper_gone) {
  helper_gone = false;
  bool sent;
  {
    // Writing to a pipe whose reader is gone raises SIGPIPE, which by default ends the whole
    // program.
    const SigpipeGuard guard;
    sent = write_all(to_helper_,
                     std::string(kHelperWriteRequest) + std::to_string(text.size()) + "\n") &&
           write_all(to_helper_, text);
  }
  if (!sent) {
    helper_gone = errno == EPIPE;
    // The text is taken before end_locked, whose system calls can overwrite errno.
    const std::string cause = os_error_text(errno);
    end_locked();
    return {PolkitOutcome::Failed, kFailurePrefix + without_permission_signal(cause)};
  }
  std::string line;
  // The whole request was sent, so the file may already have been written. helper_gone stays false
  // and the write is not repeated.
  if (!read_line_locked(line)) {
    end_locked();
    return {PolkitOutcome::Failed, std::string(kFailurePrefix) + "写入进程意外结束"};
  }
  // An error reply also counts as use: the helper is still there and serves the next write.
  last_used_ = std::chrono::steady_clock::now();
  if (line == kHelperOkLine) return {PolkitOutcome::Written, {}};
  std::string cause = line.substr(0, line.size() - 1);
  if (cause.starts_with(kHelperErrorPrefix)) cause.erase(0, kHelperErrorPrefix.size());
  return {PolkitOutcome::Failed, kFailurePrefix + without_permission_signal(cause)};
}

PolkitAnswer PolkitSession::write_hosts(std::string_view text) {
  const std::lock_guard lock(mutex_);
  // Tested before a helper is started, so that nobody is asked to authorise a write that cannot be
  // done.
  if (text.size() > kHelperSizeCap) {
    return {PolkitOutcome::Failed, std::string(kFailurePrefix) + kHelperTooLargeText};
  }
  if (pid_ >= 0 &&
      (exited_locked() || std::chrono::steady_clock::now() - last_used_ > kReuseLimit)) {
    end_locked();
  }
  if (refused_) return {PolkitOutcome::NotAuthorised, {}};
  const auto start = [this] {
    auto started = start_locked();
    if (pid_ < 0 && started.outcome == PolkitOutcome::NotAuthorised) refused_ = true;
    return started;
  };
  const bool reused = pid_ >= 0;
  if (!reused) {
    // pid_ decides here, not the outcome, since a successful start and a finished write share the
    // value Written.
    if (auto started = start(); pid_ < 0) return started;
  }
  bool helper_gone = false;
  auto answer = send_locked(text, helper_gone);
  // A helper that went before it took the request (it ended unused) is replaced once.
  if (helper_gone && reused) {
    if (auto started = start(); pid_ < 0) return started;
    answer = send_locked(text, helper_gone);
  }
  return answer;
}

void PolkitSession::ask_again() {
  const std::lock_guard lock(mutex_);
  refused_ = false;
}

}  // namespace zun
