#include "os_error.h"

#include <locale.h>

#include <cstring>
#include <string_view>

namespace zun {

std::string os_error_text(int error_number) {
  // The C locale's description whatever the process locale is: callers, the window among them,
  // look for the English text ("Permission denied"), and a translation would hide it.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* description = c_locale != static_cast<locale_t>(0)
                                ? ::strerror_l(error_number, c_locale)
                                : std::strerror(error_number);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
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
