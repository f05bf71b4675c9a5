#include "hosts_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_store.h"
#include "temp_home.h"

namespace zun {
namespace {

struct Text {
  const char* content;
  bool enabled = true;
};

struct CheckCase {
  const char* name;
  std::vector<Text> entries;
  // "entry:line:kind", and "<-winner" after a conflict
  std::vector<std::string> expected;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<std::string> summarise(const std::vector<HostsFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) {
    std::string item = std::to_string(f.entry) + ":" + std::to_string(f.line) + ":" +
                       std::string(finding_kind_name(f.kind));
    if (f.kind == FindingKind::Conflict) item += "<-" + std::to_string(f.winner);
    out.push_back(item);
  }
  return out;
}

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, FindsWhatDoesNothingAndNothingElse) {
  std::vector<CheckedEntry> entries;
  for (std::size_t i = 0; i < GetParam().entries.size(); ++i) {
    entries.push_back({"id", GetParam().entries[i].content, GetParam().entries[i].enabled});
  }
  EXPECT_EQ(summarise(check_hosts_entries(entries)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheckTest,
    ::testing::Values(
        CheckCase{"clean_lines_with_comments_blanks_and_crlf",
                  {{"# dev\r\n\r\n127.0.0.1 a.local b.local # both\r\n::1 a.local\r\n  \t\n"
                    "fe80::1%lo0 link.local\n10.0.0.1\tc.local"}},
                  {}},
        CheckCase{"address_typos",
                  {{"127.0.0.1 ok\n127.0.0.256 a\n10.0.0 b\nexample.com c\n:::1 d\n1.2.3.4x e"}},
                  {"0:2:address", "0:3:address", "0:4:address", "0:5:address", "0:6:address"}},
        CheckCase{"address_without_a_name_also_before_a_comment",
                  {{"127.0.0.1\n::1   # loopback\n192.168.0.1 # router host"}},
                  {"0:1:missing-name", "0:2:missing-name", "0:3:missing-name"}},
        CheckCase{"wildcards_and_urls_by_name",
                  {{"0.0.0.0 *.ads.example ok.example\n127.0.0.1 http://dev.local\n"
                    "127.0.0.1 dev.local/path\n127.0.0.1 a*b"}},
                  {"0:1:wildcard", "0:2:url", "0:3:url", "0:4:wildcard"}},
        CheckCase{
            "comment_mark_hides_the_rest", {{"#127.0.0.256 *\n127.0.0.1 a #*.b http://c"}}, {}},
        CheckCase{
            "line_findings_also_in_disabled_entries", {{"1.2.3 x", false}}, {"0:1:address"}}));

INSTANTIATE_TEST_SUITE_P(
    Conflicts, CheckTest,
    ::testing::Values(
        CheckCase{"later_entry_loses_to_the_earlier",
                  {{"10.0.0.1 api.local"}, {"# staging\n10.0.0.2 api.local"}},
                  {"1:2:conflict<-0"}},
        CheckCase{"compared_without_letter_case",
                  {{"10.0.0.1 API.Local"}, {"10.0.0.2 api.local"}},
                  {"1:1:conflict<-0"}},
        CheckCase{"two_block_lists_sending_a_name_to_the_same_address",
                  {{"0.0.0.0 ads.example\n0.0.0.0 track.example"}, {"0.0.0.0 ADS.example"}},
                  {}},
        CheckCase{
            "same_address_written_differently", {{"::1 a.local"}, {"0:0:0:0:0:0:0:1 a.local"}}, {}},
        CheckCase{"ipv4_and_ipv6_lines_for_one_name", {{"127.0.0.1 a.local"}, {"::1 a.local"}}, {}},
        CheckCase{
            "comments_are_no_mapping", {{"# 10.0.0.1 api.local"}, {"10.0.0.2 api.local"}}, {}},
        CheckCase{
            "disabled_entries_neither_win_nor_lose",
            {{"10.0.0.1 api.local", false}, {"10.0.0.2 api.local"}, {"10.0.0.3 api.local", false}},
            {}},
        CheckCase{"the_first_mapping_wins_for_every_later_entry",
                  {{"10.0.0.1 api.local"},
                   {"10.0.0.2 api.local"},
                   {"10.0.0.1 api.local"},
                   {"10.0.0.2 api.local"}},
                  {"1:1:conflict<-0", "3:1:conflict<-0"}},
        CheckCase{"one_entry_never_conflicts_with_itself",
                  {{"10.0.0.1 api.local\n10.0.0.2 api.local"}},
                  {}},
        CheckCase{"a_refused_line_maps_nothing",
                  {{"10.0.0 api.local\n10.0.0.1 *.api.local"}, {"10.0.0.2 api.local *.api.local"}},
                  {"0:1:address", "0:2:wildcard", "1:1:wildcard"}}));

TEST(CheckTextTest, ExplainsTheFindingNamingWhatIsWrong) {
  const auto findings = check_hosts_entries(
      {{"a", "10.0.0.1 api.local", true}, {"b", "10.0.0.2 api.local\n10.0.0 x", true}});
  ASSERT_EQ(findings.size(), 2u);
  const std::string conflict = finding_text(findings[0], "生产");
  EXPECT_NE(conflict.find("api.local"), std::string::npos) << conflict;
  EXPECT_NE(conflict.find("生产"), std::string::npos) << conflict;
  EXPECT_NE(conflict.find("10.0.0.1"), std::string::npos) << conflict;
  EXPECT_NE(conflict.find("第一个匹配"), std::string::npos) << conflict;
  EXPECT_NE(finding_text(findings[1], {}).find("10.0.0"), std::string::npos);
  EXPECT_EQ(check_hosts_lines("10.0.0 x\n10.0.0.1 *.x").size(), 2u);
}

class CheckEntriesCommandTest : public test::TempHome {};

TEST_F(CheckEntriesCommandTest, AnswersFindingsInListOrderWithIdsAndWinner) {
  make_layout();
  ASSERT_TRUE(save_data_json(context_, Json::parse(R"([
    {"id":"p","name":"prod","content":"10.0.0.1 api.local","status":"on"},
    {"id":"s","name":"staging","content":"10.0.0.2 api.local\n127.0.0.1","status":"on","group":"env"},
    {"id":"o","name":"old","content":"1.2.3 x","status":"off"}
  ])")));
  const auto answer = check_entries(context_);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 3u) << answer->dump();
  EXPECT_EQ((*answer)[0]["id"], "s");
  EXPECT_EQ((*answer)[0]["line"], 1);
  EXPECT_EQ((*answer)[0]["kind"], "conflict");
  EXPECT_EQ((*answer)[0]["winner"], "p");
  EXPECT_EQ((*answer)[1]["kind"], "missing-name");
  EXPECT_EQ((*answer)[1]["line"], 2);
  EXPECT_FALSE((*answer)[1].contains("winner"));
  EXPECT_EQ((*answer)[2]["id"], "o");
  EXPECT_EQ((*answer)[2]["kind"], "address");
  EXPECT_TRUE((*answer)[2]["text"].is_string());
}

TEST_F(CheckEntriesCommandTest, AnEmptyOrMissingStoreHasNoFindings) {
  make_layout();
  const auto answer = check_entries(context_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), "[]");
}

// What makes a fetched text a hosts list: some line maps an address to a name.
TEST(MapsAnyName, NeedsOneLineWithAnAddressAndAName) {
  const std::vector<std::pair<std::string_view, bool>> cases = {
      {"# only a comment\n\n", false},
      {"1.2.3.4\n1.2.3.4 # name in a comment", false},
      {"not-an-address name\n<html>", false},
      {"", false},
      {"# list\n  ::1\tlocalhost  # loopback", true},
      {"words\n0.0.0.0 ads.example", true},
  };
  for (const auto& [text, maps] : cases) EXPECT_EQ(maps_any_name(text), maps) << text;
}

// Which of the machine's own names a hosts text still maps.
TEST(UnmappedNames, OnlyAMappingLineKeepsAName) {
  const std::vector<std::string> names = {"localhost", "myhost"};
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> cases = {
      {"127.0.0.1 localhost\n127.0.1.1 myhost.lan myhost\n", {}},
      {"::1 ip6-localhost localhost\n127.0.1.1 MyHost", {}},
      {"127.0.0.1 LOCALHOST\r\n127.0.1.1\tmyhost # own name\r\n", {}},
      {"", {"localhost", "myhost"}},
      {"# 127.0.0.1 localhost\n127.0.1.1 myhost", {"localhost"}},
      {"127.0.0.1 localhost # myhost", {"myhost"}},
      {"localhost myhost\n127.0.0.1 myhost.lan", {"localhost", "myhost"}},
      {"127.0.0.1 localhost.localdomain\n10.0.0.1 notmyhost", {"localhost", "myhost"}},
  };
  for (const auto& [text, missing] : cases) {
    EXPECT_EQ(unmapped_names(text, names), missing) << text;
  }
}

class OwnNamesCommandTest : public test::TempHome {};

TEST_F(OwnNamesCommandTest, AnswersTheOwnNamesTheHostsFileLacks) {
  make_layout();
  const auto names = own_names();
  ASSERT_EQ(names.front(), "localhost");
  std::string all = "127.0.0.1 localhost\n";
  for (std::size_t i = 1; i < names.size(); ++i) all += "127.0.1.1 " + names[i] + "\n";
  test::write_all(context_.hosts_path, all);
  EXPECT_EQ(missing_own_names(context_).value().dump(), "[]");
  test::write_all(context_.hosts_path, "# 127.0.0.1 localhost\n10.0.0.1 other\n");
  OrderedJson expected = OrderedJson::array();
  for (const auto& name : names) expected.push_back(name);
  EXPECT_EQ(missing_own_names(context_).value(), expected);
}

}  // namespace
}  // namespace zun
