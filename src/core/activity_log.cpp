/*
 * Formats time stamps with integer arithmetic and adds one stamped line to the log, passing
 * failures back as a Result.
 */
#include "activity_log.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "os_error.h"

namespace zun {

std::string log_stamp(std::chrono::sys_seconds when) {
  const long long seconds = when.time_since_epoch().count();
  if (seconds < 0) return "unknown";
  // For example, 90061 seconds give day 1 and a rest of 3661, printed as "00001-01:01:01".
  const long long days = seconds / 86400;
  const long long rest = seconds % 86400;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%05lld-%02lld:%02lld:%02lld", days, rest / 3600,
                (rest % 3600) / 60, rest % 60);
  return buffer;
}

std::string log_stamp(std::chrono::system_clock::time_point when) {
  // floor rounds down, so half a second before the epoch becomes -1 and reads "unknown"; a
  // truncating cast would make it 0.
  return log_stamp(std::chrono::floor<std::chrono::seconds>(when));
}

Result<void> append_log(const Context& context, std::string_view message) {
  const std::string dir = log_dir_path(context);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec.value()));
  std::string line = "[" + log_stamp(context.clock()) + "] ";
  line.append(message);
  line += '\n';
  return append_to_file(log_file_path(context), line);
}

}  // namespace zun
