/*
 * Derives the paths the program works with from the environment and the build platform.
 * Context::from_environment gathers the data directory and the hosts path, and the functions that
 * take a Context build on its data_dir, so a Context with a temporary directory moves the whole
 * layout. Paths are only put together as text here; no file is opened or created.
 */
#include "data_dir.h"

#include <cstdlib>
#include <ctime>
#include <optional>

#include "utf8.h"

namespace zun {
namespace {

std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  // Copied at once, as getenv's buffer may be changed by a later setenv or putenv.
  return std::string(value);
}

}  // namespace

std::chrono::sys_seconds system_clock_seconds() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return std::chrono::sys_seconds(std::chrono::seconds(now.tv_sec));
}

Context Context::from_environment() {
  return Context{get_data_dir(), get_system_hosts_path()};
}

std::string join_path(const std::string& dir, const std::string& name) {
  // With '/' as separator, "/home/me" and ".zun" give "/home/me/.zun", while "/" gives "/.zun" and
  // not "//.zun".
  if (dir.empty() || dir.back() == kPathSeparator) return dir + name;
  return dir + kPathSeparator + name;
}

std::string get_data_dir() {
  // The second lookup runs only when HOME is unset or not valid UTF-8.
  std::string home =
      text_variable("HOME").or_else([] { return text_variable("USERPROFILE"); }).value_or("~");
  return join_path(home, ".zun");
}

std::string get_os_name() {
#if defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#elif defined(__linux__)
  return "Linux";
#else
  return "Unknown";
#endif
}

std::string get_system_hosts_path() {
  const std::string os = get_os_name();
  if (os == "Windows") return "C:\\Windows\\System32\\drivers\\etc\\hosts";
  if (os == "macOS" || os == "Linux") return "/etc/hosts";
  return "Unknown";
}

std::string data_json_path(const Context& c) {
  return join_path(join_path(c.data_dir, "data"), "data.json");
}
std::string config_json_path(const Context& c) {
  return join_path(join_path(c.data_dir, "config"), "config.json");
}
std::string log_dir_path(const Context& c) {
  return join_path(c.data_dir, "log");
}
std::string log_file_path(const Context& c) {
  return join_path(log_dir_path(c), "log.log");
}
std::string tmp_dir_path(const Context& c) {
  return join_path(c.data_dir, "tmp");
}
std::string psd_path(const Context& c) {
  return join_path(tmp_dir_path(c), "psd");
}
std::string hosts_temp_path(const Context& c) {
  return join_path(tmp_dir_path(c), "hosts_temp");
}

}  // namespace zun
