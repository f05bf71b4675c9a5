#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "backups.h"
#include "block_write.h"
#include "entry_store.h"
#include "hosts_check.h"
#include "settings_store.h"
#include "system_hosts.h"
#include "temp_home.h"

namespace zun {
namespace {

const std::string B = "# BEGIN ZUN MANAGED BLOCK";
const std::string E = "# END ZUN MANAGED BLOCK";

std::string block(const std::string& inside) {
  return B + "\n" + inside + (inside.empty() ? "" : "\n") + E;
}

class BlockWriteTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    set_scope("block");
  }
  void TearDown() override {
    hosts_write_test_hooks = {};
    TempHome::TearDown();
  }
  void set_scope(const char* scope) const {
    Config config = default_config(context_);
    config.advanced.writeScope = scope;
    ASSERT_TRUE(write_config(context_, config));
  }
  // Stores one enabled entry and writes the hosts file from it.
  Result<void> save(const std::string& content) const {
    Json entries = Json::array();
    entries.push_back({{"id", "e1"}, {"name", "dev"}, {"status", "on"}, {"content", content}});
    EXPECT_TRUE(save_data_json(context_, entries));
    return apply_system_hosts(context_);
  }
  std::string hosts() const { return test::read_all(context_.hosts_path); }
  void set_hosts(const std::string& text) const { test::write_all(context_.hosts_path, text); }
  std::vector<std::string> kept(const char* folder) const {
    std::vector<std::pair<std::string, std::string>> found;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(join_path(backup_dir_path(context_), folder), ec)) {
      found.emplace_back(e.path().filename().string(), test::read_all(e.path().string()));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> texts;
    for (auto& [name, text] : found) texts.push_back(std::move(text));
    return texts;
  }
};

TEST_F(BlockWriteTest, WritesOnlyTheBlockAndKeepsTheWholeFileInHistory) {
  set_hosts("127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n" + block("10.0.0.5 api.test") + "\n");
  EXPECT_EQ(test::read_all(hosts_original_path(context_)), "127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.6 api.test"));
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n" + block("10.0.0.6 api.test") + "\n");
  EXPECT_EQ(kept("history").back(), hosts());
  EXPECT_TRUE(kept("external").empty());
}

// Another program rewrites the lines outside the block between two saves: they are its own, stay
// as it left them, and are not kept as a backup; a change inside the block is.
TEST_F(BlockWriteTest, OutsideChangesAreLeftAloneAndChangesInsideAreKept) {
  set_hosts("127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  const std::string theirs = "# BEGIN docker\n192.168.65.2 host.docker.internal\n# END docker\n";
  set_hosts(theirs + "127.0.0.1 localhost\n" + block("10.0.0.5 api.test") + "\n::1 ip6\n");
  ASSERT_TRUE(save("10.0.0.6 api.test"));
  EXPECT_EQ(hosts(), theirs + "127.0.0.1 localhost\n" + block("10.0.0.6 api.test") + "\n::1 ip6\n");
  EXPECT_TRUE(kept("external").empty());

  const std::string edited =
      "127.0.0.1 localhost\n" + block("10.0.0.6 api.test\n10.1.1.1 mine") + "\n";
  set_hosts(edited);
  ASSERT_TRUE(save("10.0.0.7 api.test"));
  EXPECT_EQ(kept("external"), std::vector<std::string>{edited});
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n" + block("10.0.0.7 api.test") + "\n");
}

TEST_F(BlockWriteTest, BrokenMarkersRefuseTheWriteAndTheEntryStaysSaved) {
  const std::string broken = "127.0.0.1 localhost\n" + B + "\n10.0.0.1 old\n";
  set_hosts(broken);
  const auto saved = save("10.0.0.5 api.test");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "hosts文件中的 ZUN 区块标记不完整，未写入: 第 2 行");
  EXPECT_EQ(hosts(), broken);
  EXPECT_EQ(load_data_json(context_).value()[0]["content"], "10.0.0.5 api.test");
  EXPECT_TRUE(kept("history").empty());
  // The password command refuses the same way, before it runs sudo.
  EXPECT_EQ(write_system_hosts_file_with_password(context_, "any").error(), saved.error());
  EXPECT_EQ(hosts(), broken);
}

// From the whole file to the block: ZUN's own last write is not kept outside the new block; the
// file as it was before ZUN first wrote it is, or nothing when that was deleted.
TEST_F(BlockWriteTest, SwitchingFromTheWholeFileStartsFromTheOriginal) {
  set_scope("file");
  set_hosts("127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), "10.0.0.5 api.test");
  set_scope("block");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n" + block("10.0.0.5 api.test") + "\n");
  EXPECT_TRUE(kept("external").empty());

  set_scope("file");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  ASSERT_EQ(::unlink(hosts_original_path(context_).c_str()), 0);
  set_scope("block");
  ASSERT_TRUE(save("10.0.0.6 api.test"));
  EXPECT_EQ(hosts(), block("10.0.0.6 api.test") + "\n");
}

// A file that someone else wrote after ZUN's last whole-file write stays outside as it is.
TEST_F(BlockWriteTest, SwitchingKeepsAFileChangedSinceOutsideTheBlock) {
  set_scope("file");
  set_hosts("127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  set_hosts("127.0.0.1 localhost\n10.9.9.9 by.hand\n");
  set_scope("block");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n10.9.9.9 by.hand\n" + block("10.0.0.5 api.test") + "\n");
  EXPECT_TRUE(kept("external").empty());
}

// From the block back to the whole file: the next write writes the whole file, and the lines that
// were outside the block are kept in external/.
TEST_F(BlockWriteTest, SwitchingBackWritesTheWholeFileAndKeepsTheLinesOutside) {
  set_hosts("127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  const std::string before = hosts();
  set_scope("file");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), "10.0.0.5 api.test");
  EXPECT_EQ(kept("external"), std::vector<std::string>{before});
  // And from there back to the block, with the original outside again.
  set_scope("block");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), before);
}

TEST_F(BlockWriteTest, ACrLfFileKeepsItsLineEndsOutsideTheBlock) {
  set_hosts("127.0.0.1 localhost\r\n" + B + "\r\nold\r\n" + E + "\r\n::1 localhost\r\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(),
            "127.0.0.1 localhost\r\n" + block("10.0.0.5 api.test") + "\n::1 localhost\r\n");
}

// A write in place that was cut off left a torn file and its record: the next write takes the
// lines outside the block from the text that was being written, not from the torn file.
TEST_F(BlockWriteTest, AfterAnInterruptedWriteTheRecordedTextFramesTheBlock) {
  const std::string meant = "127.0.0.1 localhost\n" + block("10.0.0.5 api.test") + "\n::1 ip6\n";
  set_hosts(meant.substr(0, 25));
  test::write_all(join_path(tmp_dir_path(context_), "hosts_pending"),
                  "zun hosts write\n" + context_.hosts_path + "\n" + std::to_string(meant.size()) +
                      "\n" + meant);
  ASSERT_TRUE(save("10.0.0.6 api.test"));
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n" + block("10.0.0.6 api.test") + "\n::1 ip6\n");
  EXPECT_FALSE(test::exists(join_path(tmp_dir_path(context_), "hosts_pending")));
}

TEST_F(BlockWriteTest, InPlaceWhereTheFileCannotBeRenamedOver) {
  hosts_write_test_hooks.in_place_only = true;
  set_hosts("127.0.0.1 localhost\n");
  struct stat old_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &old_file), 0);
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), "127.0.0.1 localhost\n" + block("10.0.0.5 api.test") + "\n");
  struct stat new_file {};
  ASSERT_EQ(::stat(context_.hosts_path.c_str(), &new_file), 0);
  EXPECT_EQ(new_file.st_ino, old_file.st_ino);
}

// Refused for lack of rights: "Permission denied" without a stored password, unless the file
// already holds the block as it would be written.
TEST_F(BlockWriteTest, NothingToWriteNeedsNoPassword) {
  set_hosts("127.0.0.1 localhost\n");
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  const std::string written = hosts();
  hosts_write_test_hooks.refuse_plain_write = true;
  ASSERT_TRUE(save("10.0.0.5 api.test"));
  EXPECT_EQ(hosts(), written);
  EXPECT_EQ(save("10.0.0.6 api.test").error(), "Permission denied");
  EXPECT_EQ(hosts(), written);
}

TEST_F(BlockWriteTest, AConflictWithALineBeforeTheBlockIsWonByTheSystemHostsItem) {
  set_hosts("10.0.0.1 api.test\n");
  ASSERT_TRUE(save("10.0.0.2 api.test\n10.0.0.3 other.test"));
  const OrderedJson expected = OrderedJson::parse(
      R"([{"id":"e1","line":1,"kind":"conflict","text":"api.test已由前面的条目“系统配置”指向)"
      R"(10.0.0.1，此行不起作用：系统使用hosts文件中第一个匹配的行，条目按列表顺序写入",)"
      R"("winner":"99999"}])");
  EXPECT_EQ(check_entries(context_).value(), expected);
  // Lines after the block take effect after the entries'.
  set_hosts(block("10.0.0.2 api.test") + "\n10.0.0.9 other.test\n");
  EXPECT_EQ(check_entries(context_).value(), OrderedJson::array());
  // The whole file is ZUN's in file mode.
  set_hosts("10.0.0.1 api.test\n");
  set_scope("file");
  EXPECT_EQ(check_entries(context_).value(), OrderedJson::array());
}

TEST_F(BlockWriteTest, TheLinesOutsideAndTheEntriesThatHoldThem) {
  set_scope("file");
  set_hosts("127.0.0.1 localhost\n::1 localhost\n");
  Json entries = Json::parse(R"([
    {"id":"orig","name":"系统原有配置","status":"on","content":"127.0.0.1 localhost\n::1 localhost"},
    {"id":"off","name":"copy","status":"off","content":"127.0.0.1 localhost\n::1 localhost\n"},
    {"id":"dev","name":"dev","status":"on","content":"10.0.0.5 api.test"}])");
  ASSERT_TRUE(save_data_json(context_, entries));
  ASSERT_TRUE(apply_system_hosts(context_));
  // The file holds ZUN's whole-file write; block mode would put the original around its block.
  const OrderedJson outside = hosts_outside_block(context_).value();
  EXPECT_EQ(outside["text"], "127.0.0.1 localhost\n::1 localhost\n");
  EXPECT_EQ(outside["before"], "127.0.0.1 localhost\n::1 localhost\n");
  EXPECT_EQ(outside["hasBlock"], false);
  EXPECT_EQ(outside["sameAs"], OrderedJson::parse(R"(["orig"])"));
  set_scope("block");
  ASSERT_TRUE(apply_system_hosts(context_));
  set_hosts("# theirs\n" + hosts() + "# after\n");
  const OrderedJson later = hosts_outside_block(context_).value();
  EXPECT_EQ(later["text"], "# theirs\n127.0.0.1 localhost\n::1 localhost\n# after\n");
  EXPECT_EQ(later["before"], "# theirs\n127.0.0.1 localhost\n::1 localhost\n");
  EXPECT_EQ(later["hasBlock"], true);
  EXPECT_EQ(later["sameAs"], OrderedJson::array());
}

TEST_F(BlockWriteTest, AnAbsentSettingIsTheWholeFile) {
  Config config = default_config(context_);
  ASSERT_TRUE(write_config(context_, config));
  EXPECT_EQ(test::read_all(config_json_path(context_)).find("writeScope"), std::string::npos);
  EXPECT_EQ(write_scope(context_), WriteScope::File);
  set_scope("block");
  EXPECT_NE(test::read_all(config_json_path(context_)).find(R"("writeScope":"block")"),
            std::string::npos);
  EXPECT_EQ(write_scope(context_), WriteScope::Block);
  test::write_all(config_json_path(context_), "{");
  EXPECT_EQ(write_scope(context_), WriteScope::File);
}

}  // namespace
}  // namespace zun
