#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace zun {

// The polkit action that lets a user replace the system hosts file through zun-hosts-helper, and
// where its pieces are looked for.
inline constexpr const char* kPolkitActionId = "app.zun.ZUN.write-hosts";
inline constexpr const char* kPolkitPolicyPath = "/usr/share/polkit-1/actions/app.zun.ZUN.policy";
// Below the installation prefix, beside bin/ where the programs are.
inline constexpr const char* kHostsHelperRelativePath = "libexec/zun/zun-hosts-helper";

// The helper installed with the running program: PREFIX/libexec/zun/zun-hosts-helper for a
// program in PREFIX/bin. The policy names the same path, so that pkexec runs it under the action.
std::string hosts_helper_path();
// pkexec on the search path; empty when there is none.
std::string find_pkexec();
// Whether the action is installed where polkit reads it and the helper beside the program.
bool polkit_action_installed();

enum class PolkitOutcome {
  Written,        // the helper replaced the file
  NotAuthorised,  // the user dismissed the prompt or polkit refused
  Unavailable,    // no authentication agent, no pkexec, no helper: the sudo route serves
  Failed,         // authorised, but the write failed; `error` says why
};

struct PolkitAnswer {
  PolkitOutcome outcome = PolkitOutcome::Failed;
  std::string error;
};

// One zun-hosts-helper started with "pkexec HELPER", kept running for further writes: polkit asks
// once, when the helper starts, and the helper then serves every write of this session over its
// pipe, until the session is closed or destroyed, the program ends, or the helper has been unused
// for 15 minutes (the next write then starts a new one). The window keeps one for its lifetime
// (Context::polkit_session); a program that writes once uses a temporary one. Thread-safe: writes
// are served one at a time.
class PolkitSession {
 public:
  // `terminal_agent`: where no desktop agent answers, pkexec may ask on the controlling terminal.
  // Without it pkexec is run with --disable-internal-agent, so that a window never waits on a
  // prompt in the terminal it was started from.
  explicit PolkitSession(bool terminal_agent = false, std::string helper = hosts_helper_path());
  ~PolkitSession();
  PolkitSession(const PolkitSession&) = delete;
  PolkitSession& operator=(const PolkitSession&) = delete;

  // Replaces the system hosts file with `text`, starting the helper (and so polkit's prompt) when
  // none is running.
  PolkitAnswer write_hosts(std::string_view text);
  // Ends the helper; the next write starts a new one.
  void close();
  // After the user (or polkit) said no, writes answer that refusal at once instead of asking
  // again at every keystroke; this lets the next write ask once more.
  void ask_again();
  bool is_running();

 private:
  PolkitAnswer start_locked();
  PolkitAnswer send_locked(std::string_view text, bool& helper_gone);
  void end_locked();
  bool exited_locked();
  // One line from the helper, with its line feed; false when the helper's output ended first.
  bool read_line_locked(std::string& line);

  std::mutex mutex_;
  bool refused_ = false;
  bool terminal_agent_;
  std::string helper_;
  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
  std::string unread_;  // what the helper wrote beyond the last line taken
  std::chrono::steady_clock::time_point last_used_;
};

// Whether this process has a controlling terminal that pkexec's own agent could ask on.
bool has_controlling_terminal();

}  // namespace zun
