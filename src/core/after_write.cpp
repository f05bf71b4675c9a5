#include "after_write.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "activity_log.h"
#include "os_error.h"
#include "process_spawn.h"
#include "settings_store.h"
#include "utf8.h"

extern char** environ;

namespace zun {
namespace {

struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};

Running& running() {
  static Running instance;
  return instance;
}

std::string limit_text(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "秒";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f秒", static_cast<double>(ms) / 1000.0);
  return buffer;
}

// The first line of what the command wrote on standard error, as UTF-8.
std::string first_line(const std::string& bytes) {
  std::string line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return utf8_lossy(line);
}

// Waits for the command: reads its standard error, reaps it when it ends, kills its process group
// at the limit; then logs how it ended.
void watch(Context context, pid_t pid, int error_fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int process_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::string error;
  bool timed_out = false;
  bool exited = false;
  constexpr std::size_t kKeep = 4096;  // enough for a first line
  while (!exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fds[2] = {{error_fd, POLLIN, 0}, {process_fd, POLLIN, 0}};
    // Without a process descriptor (an old kernel), look at the process every 50 ms.
    const int wait_ms =
        static_cast<int>(process_fd >= 0 ? left.count() : std::min<long long>(left.count(), 50));
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (error_fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      const ssize_t n = ::read(error_fd, buffer, sizeof buffer);
      if (n > 0) {
        if (error.size() < kKeep) error.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of its standard error; the process may still run.
        ::close(error_fd);
        error_fd = -1;
      }
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      // What is already written is still read; a child left behind may hold the pipe open.
      if (error_fd >= 0) {
        ::fcntl(error_fd, F_SETFL, ::fcntl(error_fd, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        ssize_t n;
        while (error.size() < kKeep && (n = ::read(error_fd, buffer, sizeof buffer)) > 0) {
          error.append(buffer, static_cast<std::size_t>(n));
        }
      }
      std::string message;
      if (WIFEXITED(status)) {
        message = "写入后命令已结束，退出状态: " + std::to_string(WEXITSTATUS(status));
      } else if (WIFSIGNALED(status)) {
        message = "写入后命令被信号" + std::to_string(WTERMSIG(status)) + "终止";
      } else {
        message = "写入后命令已结束";
      }
      const std::string line = first_line(error);
      if (!line.empty()) message += "，错误输出: " + line;
      (void)append_log(context, message);
    }
  }
  if (timed_out) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string message = "写入后命令超过" + limit_text(limit) + "未结束，已终止";
    const std::string line = first_line(error);
    if (!line.empty()) message += "，错误输出: " + line;
    (void)append_log(context, message);
  }
  if (error_fd >= 0) ::close(error_fd);
  if (process_fd >= 0) ::close(process_fd);
}

}  // namespace

void start_after_write_command(const Context& context) {
  const auto config = read_config(context);
  if (!config || config->advanced.afterWriteCommand.empty()) return;
  start_after_write_command(context, config->advanced.afterWriteCommand);
}

void start_after_write_command(const Context& context, const std::string& command) {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    (void)append_log(context, "写入后命令无法启动: " + os_error_text(errno));
    return;
  }
  // Nothing else of this process reaches the command: a lock it held would outlive the write. A
  // group of its own, so that the limit ends whatever it started.
  const Spawned started = spawn_program("/bin/sh", {"sh", "-c", command}, std::nullopt,
                                        {.in = -1, .out = -1, .err = err[1]},
                                        {.own_group = true, .close_others = true});
  const pid_t pid = started.pid;
  ::close(err[1]);
  if (started.error != 0) {
    ::close(err[0]);
    (void)append_log(context, "写入后命令无法启动: " + os_error_text(started.error));
    return;
  }
  (void)append_log(context, "运行写入后命令: " + command);
  Running& all = running();
  {
    const std::lock_guard lock(all.mutex);
    ++all.count;
  }
  std::thread([context, pid, fd = err[0], limit = after_write_test_hooks.limit] {
    watch(context, pid, fd, limit);
    Running& watchers = running();
    const std::lock_guard lock(watchers.mutex);
    if (--watchers.count == 0) watchers.ended.notify_all();
  }).detach();
}

void wait_for_after_write_commands() {
  Running& all = running();
  std::unique_lock lock(all.mutex);
  all.ended.wait(lock, [&] { return all.count == 0; });
}

}  // namespace zun
