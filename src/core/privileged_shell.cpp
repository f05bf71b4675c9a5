/*
 * Runs a shell command with a password on its standard input, collects what it printed, and sorts
 * such output into kinds of failure. run_with_password makes three pipes, starts sh through
 * spawn_program, closes its own copies of the child's ends, and then serves all three pipes from
 * one poll loop before it reaps the child. The raw wait status travels in the result; success()
 * and the phrase tests judge it and the text afterwards.
 */
#include "privileged_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "os_error.h"
#include "process_spawn.h"
#include "sigpipe_guard.h"
#include "utf8.h"

extern char** environ;

namespace zun {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Closes the old descriptor before taking the new one. The default of -1 leaves the holder
  // empty, so a later reset or the destructor closes nothing twice.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

int make_pipe(Pipe& p) {
  int fds[2];
  // Close-on-exec keeps the parent's ends out of the child. A child holding the write end of its
  // own input would never see that input end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read.reset(fds[0]);
  p.write.reset(fds[1]);
  return 0;
}

// The caller's environment with LC_ALL=C: sudo and the commands it runs answer in untranslated
// English, whose phrases the failure tests know, whatever language the user reads. With LC_ALL=C,
// gettext ignores LANGUAGE, so that may stay.
std::vector<std::string> command_environment() {
  return environment_in_c_locale();
}

// Wipes a buffer that held a password when it goes.
class WipedOnExit {
 public:
  explicit WipedOnExit(std::string& text) : text_(text) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  // Unlike a plain memset, explicit_bzero is not dropped when the buffer is never read again. The
  // string is held by reference, so it must be declared before this guard.
  ~WipedOnExit() { ::explicit_bzero(text_.data(), text_.size()); }

 private:
  std::string& text_;
};

}  // namespace

bool CommandOutput::success() const {
  // The exit code means something only after a normal exit, so a command killed by a signal counts
  // as failed.
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

Result<CommandOutput> run_with_password(const std::string& command, std::string_view password) {
  keep_passwords_out_of_core_dumps();
  Pipe in, out, err;
  for (Pipe* p : {&in, &out, &err}) {
    if (const int e = make_pipe(*p)) return fail("启动命令失败: " + os_error_text(e));
  }

  const Spawned started = spawn_program(
      "sh", {"sh", "-c", command}, command_environment(),
      {.in = in.read.get(), .out = out.write.get(), .err = err.write.get()}, {.search_path = true});
  const pid_t pid = started.pid;
  if (started.error != 0) return fail("启动命令失败: " + os_error_text(started.error));
  // The child has its own copies by now. Were the write ends of out and err kept open here, their
  // reads would never report the end and the loop below would not finish.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  std::string input;
  const WipedOnExit wipe_input(input);
  // Room for the password and the line feed is taken at once, since growing the string later would
  // leave an unwiped copy in freed memory.
  input.reserve(password.size() + 1);
  input.append(password);
  input += '\n';
  std::string_view pending = input;
  ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);

  CommandOutput result;
  int wait_error = 0;
  {
    // The EPIPE branch below is reached only while SIGPIPE does not end the process.
    SigpipeGuard guard;
    // Feed the password and drain both outputs together, so no pipe can fill up and stall.
    while (in.write.get() >= 0 || out.read.get() >= 0 || err.read.get() >= 0) {
      // poll() skips negative descriptors and reports no events for them, so a closed pipe drops
      // out without rebuilding the array.
      pollfd fds[3] = {
          {in.write.get(), POLLOUT, 0}, {out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        wait_error = errno;
        break;
      }
      if (fds[0].revents != 0) {
        const ssize_t n = ::write(in.write.get(), pending.data(), pending.size());
        if (n >= 0) {
          // A short write leaves the rest pending for the next round; closing the pipe after the
          // last byte gives the command its end of input.
          pending.remove_prefix(static_cast<std::size_t>(n));
          if (pending.empty()) {
            in.write.reset();
            ::explicit_bzero(input.data(), input.size());
          }
        } else if (errno == EPIPE) {
          // The command ended or closed its input without wanting the password.
          in.write.reset();
        } else if (errno != EAGAIN && errno != EINTR) {
          return fail("写入密码失败: " + os_error_text(errno));
        }
      }
      Fd* readers[2] = {&out.read, &err.read};
      std::string* sinks[2] = {&result.standard_output, &result.standard_error};
      for (int i = 0; i < 2; ++i) {
        // A hang-up counts as an event too: read() then returns what is left, and finally 0, which
        // closes this end.
        if (fds[i + 1].revents == 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(readers[i]->get(), buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          readers[i]->reset();
        }
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("等待命令执行失败: " + os_error_text(errno));
  }
  if (wait_error != 0) return fail("等待命令执行失败: " + os_error_text(wait_error));
  result.wait_status = status;
  return result;
}

std::string command_failure_text(std::string_view standard_error,
                                 std::string_view standard_output) {
  std::string text = utf8_lossy(standard_error);
  // Errors "a" and output "b" give "a - b"; with empty errors the text starts with " - ".
  if (!standard_output.empty()) {
    const std::string out = utf8_lossy(standard_output);
    if (!out.empty()) text += " - " + out;
  }
  return text;
}

// Any lowercase "password" matches, so a mere prompt counts as well. is_refused_password is the
// narrower test.
bool is_password_error(std::string_view text) {
  for (const std::string_view phrase :
       {"incorrect password", "Sorry, try again", "密码错误", "password"}) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

bool is_refused_password(std::string_view text) {
  for (const std::string_view phrase : {"Sorry, try again", "incorrect password attempt"}) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

void keep_passwords_out_of_core_dumps() {
#ifdef __linux__
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// The match is case-sensitive, and "denied" alone is enough.
bool is_permission_error(std::string_view text) {
  for (const std::string_view phrase : {"Permission denied", "denied", "Operation not permitted"}) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

std::string quote_for_shell(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    // Closes the single quotes, adds a double-quoted single quote and opens them again: it's
    // becomes it'"'"'s.
    if (c == '\'') {
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zun
