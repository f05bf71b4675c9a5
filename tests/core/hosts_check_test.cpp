/*
 * Runs the hosts checker over small texts and compares its findings with what a resolver would
 * ignore, misread or answer from another line. Most cases are table rows: the entries go through
 * check_hosts_entries, and summarise turns each finding into a short string that is compared in
 * order. Further tests check the wording of finding_text and the JSON answer of check_entries,
 * which reads the saved entries and the multi setting from host.conf. The last ones cover
 * maps_any_name, unmapped_names and the commands about the machine's own names, which rest on what
 * counts as a mapping line.
 */
#include "hosts_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_store.h"
#include "temp_home.h"

namespace zun {
namespace {

using namespace std::string_view_literals;

// Enabled unless a row says otherwise, so most rows give just the text.
struct Text {
  std::string_view content;
  bool enabled = true;
};

// One row: the entries in list order and the findings expected from them, in the order they are
// reported.
struct CheckCase {
  const char* name;
  std::vector<Text> entries;
  // "entry:line:kind", "<-winner" after a conflict ("<-both" when both are returned, "@winner
  // address" after it), and "=ascii" after an international name
  std::vector<std::string> expected;
  // Left at the defaults except in the row that turns multi on.
  ResolverRules rules = {};
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<std::string> summarise(const std::vector<HostsFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) {
    std::string item = std::to_string(f.entry) + ":" + std::to_string(f.line) + ":" +
                       std::string(finding_kind_name(f.kind));
    if (f.kind == FindingKind::Conflict) {
      // With both addresses returned there is no single winner, so the index is left out and just
      // the other address is shown.
      item += f.both_returned ? "<-both" : "<-" + std::to_string(f.winner);
      item += "@" + f.winner_address;
    }
    if (f.kind == FindingKind::Idn) item += "=" + f.ascii;
    out.push_back(item);
  }
  return out;
}

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, FindsWhatDoesNothingAndNothingElse) {
  std::vector<CheckedEntry> entries;
  for (std::size_t i = 0; i < GetParam().entries.size(); ++i) {
    // All entries share one id, which does no harm here because the summary identifies an entry by
    // its position.
    entries.push_back({"id", GetParam().entries[i].content, GetParam().entries[i].enabled});
  }
  // Whole lists are compared, so an extra finding, a missing one or a changed order fails the row.
  EXPECT_EQ(summarise(check_hosts_entries(entries, GetParam().rules)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheckTest,
    ::testing::Values(
        CheckCase{"clean_lines_with_comments_blanks_and_crlf",
                  {{"# dev\r\n\r\n127.0.0.1 a.local b.local # both\r\n::1 a.local\r\n  \t\n"
                    "fe80::1 link.local\n10.0.0.1\tc.local"}},
                  {}},
        CheckCase{"an_address_with_a_zone_is_skipped_by_lookups",
                  {{"fe80::1%eth0 link.local\nfe80::1% x\n127.0.0.1%lo y"}},
                  {"0:1:address", "0:2:address", "0:3:address"}},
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

// Names the resolver reads otherwise than they look, and names it matches only in another form.
INSTANTIATE_TEST_SUITE_P(
    Names, CheckTest,
    ::testing::Values(CheckCase{"spaces_beyond_ascii_are_part_of_the_name",
                                {{"10.0.0.1 a.test\u00a0b.test\n10.0.0.2 c.test\u3000\n10.0.0.3 "
                                  "d\u200b.test e\u2009f.test"}},
                                {"0:1:name", "0:2:name", "0:3:name", "0:3:name"}},
                      CheckCase{"a_nul_ends_the_line_for_the_resolver",
                                {{"10.0.0.1 a.test\0b.test\n10.0.0.2 c.test # x\0y\n"
                                  "10.0.0.3\0 d.test\n10.0.0.4 e.test\0"sv}},
                                {"0:1:name", "0:3:name", "0:3:missing-name"}},
                      CheckCase{"a_lone_carriage_return_joins_what_follows_to_the_line",
                                {{"10.0.0.1 a.test\rb.test\r\n10.0.0.2 c.test\r10.0.0.3 d.test\n"
                                  "10.0.0.4 e.test # \r f\n10.0.0.5 g.test\r \r\n"}},
                                {"0:1:name", "0:2:name"}},
                      CheckCase{"international_names_with_their_ascii_form",
                                {{"10.0.0.1 b\u00fccher.example xn--bcher-kva.example\n"
                                  "10.0.0.2 M\u00dcNCHEN.test \u4f8b\u3048.\u30c6\u30b9\u30c8"}},
                                {"0:1:idn=xn--bcher-kva.example", "0:2:idn=xn--mnchen-3ya.test",
                                 "0:2:idn=xn--r8jz45g.xn--zckzah"}},
                      CheckCase{"bytes_that_are_no_international_name_are_left_alone",
                                {{"10.0.0.1 \xff\xfe.test -\u00fc.test \u00fc\u2603.test"}},
                                {}}));

INSTANTIATE_TEST_SUITE_P(
    Conflicts, CheckTest,
    ::testing::Values(
        CheckCase{"later_entry_loses_to_the_earlier",
                  {{"10.0.0.1 api.local"}, {"# staging\n10.0.0.2 api.local"}},
                  {"1:2:conflict<-0@10.0.0.1"}},
        CheckCase{"compared_without_letter_case",
                  {{"10.0.0.1 API.Local"}, {"10.0.0.2 api.local"}},
                  {"1:1:conflict<-0@10.0.0.1"}},
        CheckCase{"two_block_lists_sending_a_name_to_the_same_address",
                  {{"0.0.0.0 ads.example\n0.0.0.0 track.example"}, {"0.0.0.0 ADS.example"}},
                  {}},
        CheckCase{"ipv4_lookups_read_loopback_and_mapped_ipv6_lines",
                  {{"::1 a.local\n::ffff:10.0.0.9 b.local\n::2 c.local"},
                   {"10.0.0.1 a.local\n10.0.0.1 b.local\n127.0.0.1 x.local\n10.0.0.1 c.local"},
                   {"::ffff:127.0.0.1 x.local\n::1 b.local"}},
                  {"1:1:conflict<-0@127.0.0.1", "1:2:conflict<-0@10.0.0.9",
                   "2:2:conflict<-0@::ffff:10.0.0.9"}},
        CheckCase{"loopback_written_both_ways_is_one_address",
                  {{"127.0.0.1 localhost"}, {"::1 localhost ip6-localhost"}},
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
                  {"1:1:conflict<-0@10.0.0.1", "3:1:conflict<-0@10.0.0.1"}},
        CheckCase{"one_entry_never_conflicts_with_itself",
                  {{"10.0.0.1 api.local\n10.0.0.2 api.local"}},
                  {}},
        CheckCase{"zone_lines_map_nothing",
                  {{"fe80::1%eth0 api.local"}, {"fe80::2 api.local"}},
                  {"0:1:address"}},
        CheckCase{"with_multi_on_both_addresses_are_returned",
                  {{"10.0.0.1 api.local"},
                   {"10.0.0.2 api.local\n10.0.0.1 same.local"},
                   {"::1 api.local\n10.0.0.1 same.local"}},
                  {"1:1:conflict<-both@10.0.0.1", "2:1:conflict<-both@10.0.0.1"},
                  {.multi = true}},
        CheckCase{"a_refused_line_maps_nothing",
                  {{"10.0.0 api.local\n10.0.0.1 *.api.local"}, {"10.0.0.2 api.local *.api.local"}},
                  {"0:1:address", "0:2:wildcard", "1:1:wildcard"}}));

TEST(CheckTextTest, ExplainsTheFindingNamingWhatIsWrong) {
  const auto findings = check_hosts_entries(
      {{"a", "10.0.0.1 api.local", true}, {"b", "10.0.0.2 api.local\n10.0.0 x", true}});
  ASSERT_EQ(findings.size(), 2u);
  // The caller supplies the winner's display name, since a finding holds only its index; the text
  // must name the host, the winning entry and the winning address.
  const std::string conflict = finding_text(findings[0], "生产");
  EXPECT_NE(conflict.find("api.local"), std::string::npos) << conflict;
  EXPECT_NE(conflict.find("生产"), std::string::npos) << conflict;
  EXPECT_NE(conflict.find("10.0.0.1"), std::string::npos) << conflict;
  EXPECT_NE(conflict.find("第一个匹配"), std::string::npos) << conflict;
  // A finding with no winner needs no name, so an empty one is passed.
  EXPECT_NE(finding_text(findings[1], {}).find("10.0.0"), std::string::npos);
  // Checks a single text without any entries around it: one bad address and one wildcard make two
  // findings.
  EXPECT_EQ(check_hosts_lines("10.0.0 x\n10.0.0.1 *.x").size(), 2u);
}

TEST(CheckTextTest, ExplainsTheResolversReadings) {
  // The second text is a string_view literal because it holds a NUL; built from a plain C string,
  // it would end after the x and lose the lines that follow.
  const std::vector<CheckedEntry> entries = {
      {"a", "10.0.0.1 api.local", true},
      {"b",
       "10.0.0.2 api.local\nfe80::1%eth0 link\n10.0.0.3 x\0y\n10.0.0.4 p\rq\n"
       "10.0.0.5 a\u00a0b b\u00fccher.example"sv,
       true}};
  // Runs the same entries under the given rules, so the two sets of texts below differ by the
  // multi setting alone.
  const auto texts = [&](const ResolverRules& rules) {
    std::vector<std::string> out;
    for (const auto& finding : check_hosts_entries(entries, rules)) {
      out.push_back(finding_text(finding, "生产"));
    }
    return out;
  };
  const auto off = texts({});
  ASSERT_EQ(off.size(), 6u);
  EXPECT_NE(off[0].find("第一个匹配"), std::string::npos) << off[0];
  EXPECT_NE(off[1].find("%eth0"), std::string::npos) << off[1];
  EXPECT_NE(off[1].find("忽略此行"), std::string::npos) << off[1];
  EXPECT_NE(off[2].find("NUL"), std::string::npos) << off[2];
  // The text quotes what the resolver drops after the NUL, not only the fact that a NUL is there.
  EXPECT_NE(off[2].find("“y”"), std::string::npos) << off[2];
  EXPECT_NE(off[3].find("回车"), std::string::npos) << off[3];
  // Here the quoted part is what the carriage return joins to the line: "p\rq" is read as two
  // names, p and q.
  EXPECT_NE(off[3].find("“q”"), std::string::npos) << off[3];
  EXPECT_NE(off[4].find("不间断空格"), std::string::npos) << off[4];
  EXPECT_NE(off[5].find("xn--bcher-kva.example"), std::string::npos) << off[5];
  // With multi on, the first finding is still reported but has to say that both addresses are
  // returned, since the later line is no longer without effect.
  const auto on = texts({.multi = true});
  EXPECT_NE(on[0].find("multi on"), std::string::npos) << on[0];
  EXPECT_NE(on[0].find("同时返回这两个地址"), std::string::npos) << on[0];
  EXPECT_NE(on[0].find("10.0.0.1"), std::string::npos) << on[0];
}

class CheckEntriesCommandTest : public test::TempHome {};

TEST_F(CheckEntriesCommandTest, AnswersFindingsInListOrderWithIdsAndWinner) {
  make_layout();
  // Three entries with one fault each to find, apart from the first, which is there to win. The
  // last is switched off and still has its bad address reported.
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
  // The command answers with the winner's id, where the checker itself gives an index.
  EXPECT_EQ((*answer)[0]["winner"], "p");
  EXPECT_EQ((*answer)[1]["kind"], "missing-name");
  EXPECT_EQ((*answer)[1]["line"], 2);
  // The key appears only where there is a winner to speak of, so a client can test for its
  // presence.
  EXPECT_FALSE((*answer)[1].contains("winner"));
  EXPECT_EQ((*answer)[2]["id"], "o");
  EXPECT_EQ((*answer)[2]["kind"], "address");
  EXPECT_TRUE((*answer)[2]["text"].is_string());
}

TEST_F(CheckEntriesCommandTest, FollowsTheMultiLineOfHostConf) {
  make_layout();
  ASSERT_TRUE(save_data_json(context_, Json::parse(R"([
    {"id":"p","name":"prod","content":"10.0.0.1 api.local","status":"on"},
    {"id":"s","name":"staging","content":"10.0.0.2 api.local\n10.0.0.3 b\u00fccher.example","status":"on"}
  ])")));
  const std::string host_conf = home_ + "/host.conf";
  // Points the command at a file of the test, so the machine's own resolver settings play no part.
  context_.host_conf_path = host_conf;
  // The expected winner is null when both addresses are returned. In the second text the later
  // "multi off" overrides the earlier "multi on", and in the third the setting is commented out,
  // so in both the first entry wins.
  const std::vector<std::pair<std::string, OrderedJson>> cases = {
      {"multi on\n", nullptr},
      {"order hosts,bind\nmulti on\nmulti off\n", "p"},
      {"# multi on\n", "p"},
  };
  // The same context is used with a rewritten file each time, so a setting remembered from an
  // earlier call would fail the next case.
  for (const auto& [text, winner] : cases) {
    test::write_all(host_conf, text);
    const auto answer = check_entries(context_);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ(answer->size(), 2u) << answer->dump();
    EXPECT_EQ((*answer)[0]["winner"], winner) << text;
    EXPECT_EQ((*answer)[1]["kind"], "idn");
    EXPECT_EQ((*answer)[1]["ascii"], "xn--bcher-kva.example");
  }
  // A host.conf that does not exist counts as multi off.
  context_.host_conf_path = home_ + "/absent";
  EXPECT_EQ(check_entries(context_).value()[0]["winner"], "p");
}

TEST_F(CheckEntriesCommandTest, AnEmptyOrMissingStoreHasNoFindings) {
  make_layout();
  // No entries have been saved at this point; the answer must be an empty array, not an error or
  // null.
  const auto answer = check_entries(context_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), "[]");
}

// What makes a fetched text a hosts list: some line maps an address to a name.
TEST(MapsAnyName, NeedsOneLineWithAnAddressAndAName) {
  // One good line is enough, even among lines that make no sense. An address alone does not count,
  // nor does one whose only name stands in a comment.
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
  // The second part of each case lists the names left unmapped, in the order they were asked for.
  // Names compare whole and without letter case: "LOCALHOST" keeps localhost, while
  // "localhost.localdomain" and "notmyhost" keep nothing. A name standing in the address column,
  // as in "localhost myhost", is not mapped either, nor is one on a line whose address has a zone.
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> cases = {
      {"127.0.0.1 localhost\n127.0.1.1 myhost.lan myhost\n", {}},
      {"::1 ip6-localhost localhost\n127.0.1.1 MyHost", {}},
      {"127.0.0.1 LOCALHOST\r\n127.0.1.1\tmyhost # own name\r\n", {}},
      {"", {"localhost", "myhost"}},
      {"# 127.0.0.1 localhost\n127.0.1.1 myhost", {"localhost"}},
      {"127.0.0.1 localhost # myhost", {"myhost"}},
      {"localhost myhost\n127.0.0.1 myhost.lan", {"localhost", "myhost"}},
      {"127.0.0.1 localhost.localdomain\n10.0.0.1 notmyhost", {"localhost", "myhost"}},
      {"fe80::1%lo localhost\n127.0.1.1 myhost", {"localhost"}},
      {"127.0.0.1 x\rlocalhost\n127.0.1.1 y\0myhost", {"myhost"}},
  };
  for (const auto& [text, missing] : cases) {
    EXPECT_EQ(unmapped_names(text, names), missing) << text;
  }
}

class OwnNamesCommandTest : public test::TempHome {};

TEST_F(OwnNamesCommandTest, AnswersTheOwnNamesTheHostsFileLacks) {
  make_layout();
  // The names after the first depend on the machine running the test, so the texts and the
  // expected answers are built from this list.
  const auto names = own_names();
  ASSERT_EQ(names.front(), "localhost");
  std::string all = "127.0.0.1 localhost\n";
  // Starts at 1 because localhost already has its line; on a machine with no further name the loop
  // adds nothing.
  for (std::size_t i = 1; i < names.size(); ++i) all += "127.0.1.1 " + names[i] + "\n";
  test::write_all(context_.hosts_path, all);
  EXPECT_EQ(missing_own_names(context_).value().dump(), "[]");
  // A commented mapping must count as absent, so now the whole list is expected back, in the order
  // own_names() gives.
  test::write_all(context_.hosts_path, "# 127.0.0.1 localhost\n10.0.0.1 other\n");
  OrderedJson expected = OrderedJson::array();
  for (const auto& name : names) expected.push_back(name);
  EXPECT_EQ(missing_own_names(context_).value(), expected);
}

}  // namespace
}  // namespace zun
