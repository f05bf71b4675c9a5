/*
 * Checks how get_data_dir picks the data directory from HOME and USERPROFILE, which scoped guards
 * set or unset per test, and which fixed paths are built from a hand-made Context.
 */
#include <gtest/gtest.h>

#include "data_dir.h"
#include "temp_home.h"

namespace zun {
namespace {

using test::ScopedEnv;

TEST(DataDirTest, HomeTakesPrecedenceOverUserProfile) {
  ScopedEnv home("HOME", "/home/a");
  ScopedEnv profile("USERPROFILE", "C:\\Users\\a");
  EXPECT_EQ(get_data_dir(), "/home/a/.zun");
}

TEST(DataDirTest, FallsBackToUserProfileThenTilde) {
  ScopedEnv home("HOME", std::nullopt);
  {
    // The inner block ends this guard before the next one unsets the same variable. The trailing
    // slash of the value is not doubled in the result.
    ScopedEnv profile("USERPROFILE", "/profiles/b/");
    EXPECT_EQ(get_data_dir(), "/profiles/b/.zun");
  }
  ScopedEnv profile("USERPROFILE", std::nullopt);
  EXPECT_EQ(get_data_dir(), "~/.zun");
}

TEST(DataDirTest, EmptyHomeGivesRelativeDataDir) {
  ScopedEnv home("HOME", "");
  EXPECT_EQ(get_data_dir(), ".zun");
}

TEST(DataDirTest, HomeThatIsNotTextIsSkipped) {
  // The byte 0xFF cannot occur in UTF-8, so HOME is passed over although it is set.
  ScopedEnv home("HOME", "/home/\xFF");
  ScopedEnv profile("USERPROFILE", "/p");
  EXPECT_EQ(get_data_dir(), "/p/.zun");
}

TEST(DataDirTest, LinuxNamesAndHostsPath) {
  EXPECT_EQ(get_os_name(), "Linux");
  EXPECT_EQ(get_system_hosts_path(), "/etc/hosts");
}

TEST(DataDirTest, LayoutPaths) {
  const Context c{"/h/.zun", "/x/hosts"};
  EXPECT_EQ(data_json_path(c), "/h/.zun/data/data.json");
  EXPECT_EQ(config_json_path(c), "/h/.zun/config/config.json");
  EXPECT_EQ(log_file_path(c), "/h/.zun/log/log.log");
  EXPECT_EQ(psd_path(c), "/h/.zun/tmp/psd");
  EXPECT_EQ(hosts_temp_path(c), "/h/.zun/tmp/hosts_temp");
}

}  // namespace
}  // namespace zun
