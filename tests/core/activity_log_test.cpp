/*
 * Checks that a log stamp is the number of whole days since the epoch plus the time of day, with
 * "unknown" for earlier times. The stamp tests call log_stamp directly, while the fixture tests go
 * through append_log and read the file back. Its time comes from context_.clock, which a test can
 * replace.
 */
#include <sys/stat.h>

#include <filesystem>

#include "activity_log.h"
#include "temp_home.h"

namespace zun {
namespace {

using namespace std::chrono;

system_clock::time_point at(long long seconds) {
  return system_clock::time_point(seconds * 1s);
}

TEST(LogStampTest, Stamps) {
  EXPECT_EQ(log_stamp(at(0)), "00000-00:00:00");
  EXPECT_EQ(log_stamp(at(-1)), "unknown");
  // Cutting -1 ms toward zero would give second 0 and a valid stamp, so the sign must survive
  // rounding.
  EXPECT_EQ(log_stamp(system_clock::time_point(-1ms)), "unknown");
  EXPECT_EQ(log_stamp(at(946684800)), "10957-00:00:00");  // 2000-01-01
  EXPECT_EQ(log_stamp(at(20417LL * 86400 + 9 * 3600 + 5 * 60 + 3)), "20417-09:05:03");
  EXPECT_EQ(log_stamp(at(100000LL * 86400 + 86399)), "100000-23:59:59");  // not cut to five digits
  // Beyond what nanoseconds since the epoch can hold (about 1677 to 2262).
  EXPECT_EQ(log_stamp(sys_seconds(-10'000'000'000s)), "unknown");
  EXPECT_EQ(log_stamp(sys_seconds(10'000'000'000s)), "115740-17:46:40");
  // 9223372036854775807 s is 106751991167300 days and 55807 s, which is 15:30:07.
  EXPECT_EQ(log_stamp(sys_seconds::max()), "106751991167300-15:30:07");
  EXPECT_EQ(log_stamp(sys_seconds::min()), "unknown");
}

class ActivityLogTest : public test::TempHome {};

TEST_F(ActivityLogTest, AppendsStampedLinesAndRecreatesTheDirectory) {
  ASSERT_TRUE(append_log(context_, "第一行"));
  std::filesystem::remove_all(log_dir_path(context_));
  ASSERT_TRUE(append_log(context_, "two\nlines"));
  const std::string text = test::read_all(log_file_path(context_));
  ASSERT_EQ(text.front(), '[');
  // "[" plus a 14-character stamp puts "]" at index 15, as long as the day count has five digits.
  EXPECT_EQ(text.substr(15), "] two\nlines\n");
  EXPECT_EQ(text.find("第一行"), std::string::npos);
}

TEST_F(ActivityLogTest, LinesAreStampedByTheContextsClock) {
  const std::pair<long long, const char*> cases[] = {{-10'000'000'000LL, "[unknown] x\n"},
                                                     {-1, "[unknown] x\n"},
                                                     {0, "[00000-00:00:00] x\n"},
                                                     {10'000'000'000LL, "[115740-17:46:40] x\n"}};
  for (const auto& [seconds, line] : cases) {
    // Starting without a file leaves one line, so the whole text can be compared.
    std::filesystem::remove_all(log_dir_path(context_));
    context_.clock = [seconds] { return sys_seconds(std::chrono::seconds(seconds)); };
    ASSERT_TRUE(append_log(context_, "x"));
    EXPECT_EQ(test::read_all(log_file_path(context_)), line) << seconds;
  }
}

TEST_F(ActivityLogTest, FailureIsReportedNotThrown) {
  make_layout();
  // Opening a directory for writing fails with EISDIR, 21 on Linux.
  std::filesystem::create_directory(log_file_path(context_));  // a directory where the file goes
  const auto outcome = append_log(context_, "x");
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("(os error 21)"), std::string::npos) << outcome.error();
}

}  // namespace
}  // namespace zun
