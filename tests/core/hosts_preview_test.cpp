#include "hosts_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_store.h"
#include "settings_store.h"
#include "temp_home.h"

namespace zun {
namespace {

std::vector<std::string> shown(const std::vector<IdleLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    out.push_back(std::to_string(line.line) + ":" + std::string(idle_reason_name(line.reason)) +
                  (line.winner != 0 ? "@" + std::to_string(line.winner) : ""));
  }
  return out;
}

TEST(IdleLines, FindsLinesThatTakeNoEffect) {
  const std::string text =
      "# comment\n"                   // 1
      "10.0.0.1 api.test www.test\n"  // 2
      "10.0.0.2 API.test\n"           // 3 shadowed by 2
      "10.0.0.1 www.test  # again\n"  // 4 repeats 2
      "10.0.0.3 api.test new.test\n"  // 5 new.test works
      "::1 api.test\n"                // 6 IPv6 is free, so it works
      "::ffff:10.0.0.9 www.test\n"    // 7 works for IPv6
      "::2 www.test\n"                // 8 IPv6 shadowed by 7
      "fe80::1%eth0 z.test\n"         // 9
      "10.0.0.4 b\xc3\xbc"
      "cher.test\n"                   // 10
      "nonsense a.test\n"             // 11
      "10.0.0.5\n"                    // 12
      "\n"                            // 13 blank: not listed
      "10.0.0.6 x.test\r10.0.0.7\n";  // 14 a lone CR separates fields: x.test and a name
  EXPECT_EQ(shown(idle_lines(text, {})),
            (std::vector<std::string>{"1:comment", "3:shadowed@2", "4:repeat@2", "8:shadowed@7",
                                      "9:zone", "10:idn", "11:address", "12:noName"}));
  // With "multi on" every address is returned: only repeats take no effect.
  EXPECT_EQ(shown(idle_lines(text, {.multi = true})),
            (std::vector<std::string>{"1:comment", "4:repeat@2", "9:zone", "10:idn", "11:address",
                                      "12:noName"}));
}

TEST(DiffLines, CountsAndListsTheDifferingLines) {
  struct Case {
    const char* name;
    std::string now, next;
    std::size_t added, removed;
    std::vector<std::string> changes;
  };
  const std::vector<Case> cases = {
      {"same", "a\nb\n", "a\nb\n", 0, 0, {}},
      {"added at the end", "a\nb", "a\nb\nc\nd", 2, 0, {"+3:c", "+4:d"}},
      {"from nothing", "", "a\nb", 2, 0, {"+1:a", "+2:b"}},
      {"replaced in the middle", "a\nb\nc\nd", "a\nx\nc\ny\nd", 2, 1, {"-2:b", "+2:x", "+4:y"}},
      {"removed", "a\nb\nc", "c", 0, 2, {"-1:a", "-2:b"}},
  };
  for (const auto& c : cases) {
    const LineDiff diff = diff_lines(c.now, c.next, 100);
    EXPECT_EQ(diff.added, c.added) << c.name;
    EXPECT_EQ(diff.removed, c.removed) << c.name;
    std::vector<std::string> changes;
    for (const auto& change : diff.changes) {
      changes.push_back((change.added ? "+" : "-") + std::to_string(change.line) + ":" +
                        change.text);
    }
    EXPECT_EQ(changes, c.changes) << c.name;
  }
  // Too far apart to align: counted by content, the list cut at the bound.
  std::string now, next;
  // The third number differs in each pair, so the two texts have no line in common. Both counts
  // must stay at 3000 even though only 10 changes are listed.
  for (int i = 0; i < 3000; ++i) {
    now += "10.0.0." + std::to_string(i) + " a\n";
    next += "10.0.1." + std::to_string(i) + " a\n";
  }
  const LineDiff far = diff_lines(now, next, 10);
  EXPECT_EQ(far.added, 3000u);
  EXPECT_EQ(far.removed, 3000u);
  EXPECT_EQ(far.changes.size(), 10u);
}

class PreviewHostsTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    const Json entries = Json::parse(R"([
      {"id":"p","name":"prod","content":"10.0.0.1 api.test\n# note","status":"on"},
      {"id":"o","name":"old","content":"10.0.0.3 api.test","status":"off"},
      {"id":"s","name":"staging","content":"10.0.0.2 api.test","status":"on"}
    ])");
    ASSERT_TRUE(save_data_json(context_, entries));
    // With "multi off" the second address for api.test is shadowed, which the idle lists below
    // rely on.
    test::write_all(context_.host_conf_path, "multi off\n");
  }
  OrderedJson preview() {
    // The error is read only when the check fails, as gtest evaluates the streamed message only
    // then.
    auto answer = preview_hosts(context_);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : OrderedJson();
  }
};

TEST_F(PreviewHostsTest, NamesEachLinesEntryAndWhatDiffers) {
  test::write_all(context_.hosts_path, "10.0.0.1 api.test\nold line\n");
  const OrderedJson answer = preview();
  EXPECT_EQ(answer["text"], "10.0.0.1 api.test\n# note\n10.0.0.2 api.test");
  EXPECT_EQ(answer["scope"], "file");
  EXPECT_EQ(answer["spans"], OrderedJson::parse(R"([
    {"first":1,"count":2,"entry":"p","entryName":"prod"},
    {"first":3,"count":1,"entry":"s","entryName":"staging"}])"));
  EXPECT_EQ(answer["idle"], OrderedJson::parse(R"([
    {"line":2,"reason":"comment"},
    {"line":3,"reason":"shadowed","winnerLine":1,"entry":"p","entryName":"prod"}])"));
  EXPECT_EQ(answer["diff"]["added"], 2);
  EXPECT_EQ(answer["diff"]["removed"], 1);
  EXPECT_EQ(answer["diff"]["changes"][0],
            OrderedJson::parse(R"({"op":"-","line":2,"text":"old line"})"));
  EXPECT_EQ(answer["diff"]["same"], false);
}

TEST_F(PreviewHostsTest, InBlockModeTheFilesOwnLinesStay) {
  // The scope comes from the saved settings, so they must be written before preview() is called.
  // The test above saves none and gets "file".
  Config config = default_config(context_);
  config.advanced.writeScope = "block";
  ASSERT_TRUE(write_config(context_, config));
  test::write_all(context_.hosts_path, "127.0.0.1 localhost\n10.0.0.7 api.test\n");
  const OrderedJson answer = preview();
  EXPECT_EQ(answer["scope"], "block");
  EXPECT_EQ(answer["text"],
            "127.0.0.1 localhost\n10.0.0.7 api.test\n# BEGIN ZUN MANAGED BLOCK\n"
            "10.0.0.1 api.test\n# note\n10.0.0.2 api.test\n# END ZUN MANAGED BLOCK\n");
  // The spans cover all seven lines without a gap. The two marker lines belong to no entry and
  // have empty names, and the lines already in the file go under the system entry.
  EXPECT_EQ(answer["spans"], OrderedJson::parse(R"([
    {"first":1,"count":2,"entry":"99999","entryName":"系统配置"},
    {"first":3,"count":1,"entry":"","entryName":""},
    {"first":4,"count":2,"entry":"p","entryName":"prod"},
    {"first":6,"count":1,"entry":"s","entryName":"staging"},
    {"first":7,"count":1,"entry":"","entryName":""}])"));
  // The file's own line wins over both entries.
  EXPECT_EQ(
      answer["idle"][1],
      OrderedJson::parse(
          R"({"line":4,"reason":"shadowed","winnerLine":2,"entry":"99999","entryName":"系统配置"})"));
  // The five added lines are the two markers and the three entry lines between them.
  EXPECT_EQ(answer["diff"]["added"], 5);
  EXPECT_EQ(answer["diff"]["removed"], 0);
}

}  // namespace
}  // namespace zun
