/*
 * Creates whatever the data directory lacks by walking a fixed table of folders and files, then
 * hands over to the settings store for the default config. A folder or file that cannot be made
 * ends the walk and is logged, but does not decide the result: init_data answers with the outcome
 * of ensure_default_config alone.
 */
#include "data_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "activity_log.h"
#include "file_io.h"
#include "os_error.h"
#include "settings_store.h"

namespace zun {
namespace {

struct LayoutEntry {
  const char* directory;
  std::vector<const char*> files;
};

const std::vector<LayoutEntry>& layout() {
  static const std::vector<LayoutEntry> entries = {
      {"data", {"data.json"}},
      {"config", {"config.json"}},
      {"log", {"log.log"}},
      {"tmp", {"psd", "hosts_temp"}},
  };
  return entries;
}

// Creates an empty file when nothing exists at the path; never opens an existing one.
std::optional<int> create_if_missing(const std::string& path) {
  if (path_exists(path)) return std::nullopt;
  // O_EXCL makes the check and the creation one step: a file another process makes after
  // path_exists ran is neither opened nor emptied, and the EEXIST it causes counts as success.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? std::nullopt : std::optional<int>(errno);
  ::close(fd);
  return std::nullopt;
}

std::optional<std::string> create_entry(const std::string& data_dir, const LayoutEntry& entry) {
  const std::string dir = join_path(data_dir, entry.directory);
  std::error_code ec;
  // Makes missing parents too, so the data directory itself needs no step of its own; a folder
  // that exists is no error.
  std::filesystem::create_directories(dir, ec);
  if (ec) return "创建目录失败: " + os_error_text(ec.value()) + " - 路径: " + dir;
  for (const char* name : entry.files) {
    const std::string file = join_path(dir, name);
    if (const auto err = create_if_missing(file)) {
      return "创建文件失败: " + os_error_text(*err) + " - 路径: " + file;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<void> init_data(const Context& context) {
  const std::string& data_dir = context.data_dir;
  (void)append_log(context, "开始初始化系统数据路径: " + data_dir);
  bool complete = true;
  for (const auto& entry : layout()) {
    if (const auto failure = create_entry(data_dir, entry)) {
      (void)append_log(context, std::string("创建") + entry.directory + "目录失败: " + *failure);
      complete = false;
      break;
    }
  }
  if (complete) (void)append_log(context, "系统数据路径初始化完成: " + data_dir);
  return ensure_default_config(context, false);
}

}  // namespace zun
