/*
 * Runs init_data against a temporary home and checks what it leaves on disk and in the log. Each
 * test first puts the directory into a certain state (absent, complete, blocked by a plain file,
 * holding a bad config), calls init_data once or twice, then reads the files back. The log text is
 * compared without its line prefixes.
 */
#include <filesystem>
#include <sstream>
#include <vector>

#include "data_init.h"
#include "temp_home.h"

namespace zun {
namespace {

class InitDataTest : public test::TempHome {
 protected:
  // Cuts each log line after its first "] ", so what stands before the message does not matter. A
  // line without that mark is returned whole.
  std::vector<std::string> log_messages() const {
    std::vector<std::string> messages;
    std::istringstream in(test::read_all(log_file_path(context_)));
    for (std::string line; std::getline(in, line);) {
      const auto end = line.find("] ");
      messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
  }
};

TEST_F(InitDataTest, FirstStartLaysOutEverything) {
  ASSERT_TRUE(init_data(context_));
  for (const char* file : {"data/data.json", "log/log.log", "tmp/psd", "tmp/hosts_temp"}) {
    EXPECT_TRUE(test::exists(context_.data_dir + "/" + file)) << file;
  }
  EXPECT_EQ(test::read_all(data_json_path(context_)), "");
  EXPECT_EQ(test::read_all(psd_path(context_)), "");
  EXPECT_NE(test::read_all(config_json_path(context_)).find("\"dataPath\":\"" + context_.data_dir),
            std::string::npos);
  EXPECT_EQ(log_messages(),
            (std::vector<std::string>{"开始初始化系统数据路径: " + context_.data_dir,
                                      "系统数据路径初始化完成: " + context_.data_dir}));
}

TEST_F(InitDataTest, SecondCallChangesNothingButTheLog) {
  ASSERT_TRUE(init_data(context_));
  test::write_all(config_json_path(context_), "{not json");
  test::write_all(data_json_path(context_), "[1]");
  // Removing one file between the calls shows that the second call puts back what is missing,
  // while the contents written above stay, even a config that is no JSON.
  std::filesystem::remove(hosts_temp_path(context_));
  ASSERT_TRUE(init_data(context_));
  EXPECT_EQ(test::read_all(config_json_path(context_)), "{not json");
  EXPECT_EQ(test::read_all(data_json_path(context_)), "[1]");
  EXPECT_TRUE(test::exists(hosts_temp_path(context_)));
  // Two messages per call, so four after two calls.
  EXPECT_EQ(log_messages().size(), 4u);
}

TEST_F(InitDataTest, EmptyConfigIsFilledWithDefaults) {
  make_layout();
  test::write_all(config_json_path(context_), "");
  ASSERT_TRUE(init_data(context_));
  EXPECT_TRUE(test::read_all(config_json_path(context_)).starts_with("{\"theme\":"));
}

TEST_F(InitDataTest, FailedEntryStopsTheWalkButNotTheSettings) {
  std::filesystem::create_directories(context_.data_dir + "/config");
  // A plain file holding the name tmp makes creating the directory fail.
  test::write_all(context_.data_dir + "/tmp", "a file where a directory belongs");
  ASSERT_TRUE(init_data(context_));
  const auto messages = log_messages();
  // The start message and the failure; the completion message does not follow a walk that stopped.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].starts_with("创建tmp目录失败: 创建目录失败: ")) << messages[1];
  EXPECT_TRUE(messages[1].ends_with(" - 路径: " + context_.data_dir + "/tmp")) << messages[1];
  EXPECT_TRUE(test::exists(config_json_path(context_)));
}

TEST_F(InitDataTest, BlockedLogEntrySkipsTmp) {
  std::filesystem::create_directories(context_.data_dir);
  // The log cannot be read back here, since its directory is a plain file, so the test looks at
  // what exists instead.
  test::write_all(context_.data_dir + "/log", "");
  ASSERT_TRUE(init_data(context_));
  EXPECT_FALSE(test::exists(context_.data_dir + "/tmp"));
  EXPECT_TRUE(test::exists(config_json_path(context_)));
}

TEST_F(InitDataTest, ConfigThatIsNotUtf8FailsTheCommand) {
  make_layout();
  test::write_all(config_json_path(context_), "\xFE");
  const auto outcome = init_data(context_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace zun
