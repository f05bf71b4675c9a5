#include "hosts_file_write.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_io.h"
#include "temp_home.h"

namespace zun {
namespace {

// A replacement made ready ahead of its turn takes the file's place only while the file is still
// the one it was made for, and for a text of its size: it holds "made ready" here, and the text
// handed to replace_hosts_file "written anew" of the same size, so the file shows which one went
// in. Whichever it was, nothing is left beside the file.
TEST(PreparedHostsFileTest, TakesThePlaceOnlyOfTheFileItWasMadeFor) {
  const std::string ready = "made ready\n";
  const std::string anew = "written new";
  ASSERT_EQ(ready.size(), anew.size());
  struct Case {
    const char* what;
    std::function<void(const std::string& target)> meanwhile;
    std::string text;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"the file as it was", [](const std::string&) {}, anew, ready},
      {"its mode changed", [](const std::string& t) { ::chmod(t.c_str(), 0640); }, anew, anew},
      {"another file in its place",
       [](const std::string& t) {
         test::write_all(t + ".new", "other\n");
         ::rename((t + ".new").c_str(), t.c_str());
       },
       anew, anew},
      {"a text of another size", [](const std::string&) {}, anew + "!", anew + "!"},
  };
  if (::geteuid() == 0) {
    cases.push_back({"its owner changed",
                     [](const std::string& t) { ASSERT_EQ(::chown(t.c_str(), 1, 1), 0); }, anew,
                     anew});
  }
  for (const Case& c : cases) {
    char dir_template[] = "/tmp/zun-prepared-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string target = dir + "/hosts";
    test::write_all(target, "127.0.0.1 localhost\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    auto prepared = PreparedHostsFile::prepare(target, ready);
    ASSERT_TRUE(prepared.has_value()) << c.what;
    c.meanwhile(target);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    const auto replaced = replace_hosts_file(target, c.text, std::move(prepared));
    ASSERT_TRUE(replaced.has_value() && *replaced) << c.what;
    EXPECT_EQ(test::read_all(target), c.expected) << c.what;
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << c.what;
    std::filesystem::remove_all(dir);
  }
}

// A replacement made for one file is never put in another's place; where the file can only be
// written in place, none is made.
TEST(PreparedHostsFileTest, ServesOnlyItsOwnTarget) {
  char dir_template[] = "/tmp/zun-prepared-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  test::write_all(dir + "/a", "a\n");
  test::write_all(dir + "/b", "b\n");
  auto prepared = PreparedHostsFile::prepare(dir + "/a", "from a");
  ASSERT_TRUE(prepared.has_value());
  ASSERT_TRUE(replace_hosts_file(dir + "/b", "from b", std::move(prepared)).value());
  EXPECT_EQ(test::read_all(dir + "/a"), "a\n");
  EXPECT_EQ(test::read_all(dir + "/b"), "from b");

  hosts_write_test_hooks.in_place_only = true;
  EXPECT_FALSE(PreparedHostsFile::prepare(dir + "/a", "x").has_value());
  hosts_write_test_hooks.in_place_only = false;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zun
