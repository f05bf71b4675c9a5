#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace zun {

class PolkitSession;

// The system clock in whole seconds, read as such: it holds any clock value, where
// system_clock's nanoseconds would wrap outside the years 1677 to 2262.
std::chrono::sys_seconds system_clock_seconds();

// Where the command layer finds its files: built once at start, with temporary paths in tests.
struct Context {
  std::string data_dir;    // the data directory as text, e.g. "/home/me/.zun"
  std::string hosts_path;  // the system hosts file
  // How the resolver reads the hosts file ("multi") and which sources it asks for names.
  std::string host_conf_path = "/etc/host.conf";
  std::string nsswitch_path = "/etc/nsswitch.conf";
  // The time of the log's stamps and of an export; tests set any clock they need.
  std::function<std::chrono::sys_seconds()> clock = system_clock_seconds;
  // The window's helper for writes authorised through polkit, kept for its session; without one,
  // each write that needs it starts and ends its own.
  std::shared_ptr<PolkitSession> polkit_session = nullptr;
  // Whether a change keeps the list it saved in memory, so that the next change of this process
  // need not read data.json again (the window). A process that makes one change and ends lets it
  // go before the hosts file is written, so the two are never in memory together.
  bool keep_saved_list = true;

  // The data directory from the environment and the operating system's hosts path.
  static Context from_environment();
};

inline constexpr char kPathSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

// The data directory: $HOME (or %USERPROFILE%, or the literal "~") joined with ".zun".
std::string get_data_dir();
// "Windows", "macOS", "Linux" or "Unknown", fixed when the program is built.
std::string get_os_name();
std::string get_system_hosts_path();

// Joins with the platform separator; none is added after an empty text or an existing one.
std::string join_path(const std::string& dir, const std::string& name);

// The files of the data directory's layout.
std::string data_json_path(const Context& context);
std::string config_json_path(const Context& context);
std::string log_dir_path(const Context& context);
std::string log_file_path(const Context& context);
std::string tmp_dir_path(const Context& context);
std::string psd_path(const Context& context);
std::string hosts_temp_path(const Context& context);

}  // namespace zun
