#include "os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "file_io.h"

namespace zun {
namespace {

// The process locale as the window sets it on a Chinese desktop, put back afterwards.
class ChineseLocale {
 public:
  ChineseLocale() : before_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, "zh_CN.UTF-8") != nullptr;
  }
  ~ChineseLocale() { std::setlocale(LC_ALL, before_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string before_;
  bool active_ = false;
};

TEST(OsErrorTest, DescriptionsAreEnglishInEveryLocale) {
  const ChineseLocale chinese;
  if (!chinese.active()) GTEST_SKIP() << "this system has no zh_CN.UTF-8 locale";
  // The library itself answers in Chinese now, where its translations are installed.
  const std::string translated = std::strerror(EACCES);
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)") << translated;
  EXPECT_EQ(os_error_text(ENOSPC), "No space left on device (os error 28)");
  EXPECT_EQ(read_file_bytes("/nonexistent-zun-folder/data.json").error(),
            "No such file or directory (os error 2)");
  // The window's signal for the password dialog survives the locale.
  EXPECT_EQ(without_permission_signal(os_error_text(EACCES)), "没有访问权限 (os error 13)");
}

}  // namespace
}  // namespace zun
