#include "os_error.h"

#include <string_view>
#include <system_error>

namespace zun {

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

namespace {
constexpr std::string_view kSignal = "Permission denied";
}  // namespace

std::string without_permission_signal(const std::string& text) {
  std::string reworded;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(kSignal, from)) != std::string::npos;
       from = at + kSignal.size()) {
    reworded.append(text, from, at - from);
    reworded += "没有访问权限";
  }
  reworded.append(text, from);
  return reworded;
}

std::string own_file_error(const std::string& error, const std::string& path) {
  if (error.find(kSignal) == std::string::npos) return error;
  const std::string reworded = without_permission_signal(error);
  if (reworded.find(" - 路径: ") != std::string::npos) return reworded;  // names its file already
  return reworded + " - 路径: " + path;
}

}  // namespace zun
