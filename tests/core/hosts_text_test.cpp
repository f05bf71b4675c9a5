/*
 * Checks the two operations on hosts text: joining the contents of enabled entries into one text,
 * and dropping blank and repeated lines. Tables of small named cases fix the exact bytes of each
 * result. Duplicate removal is also run over a list of entries, and over a long generated text
 * whose expected result is worked out separately in the test.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string_view>

#include "hosts_text.h"

namespace zun {
namespace {

struct ComposeCase {
  const char* name;
  const char* entries;
  std::string expected;
  // gtest finds this by argument lookup and prints the case name instead of the bytes of the
  // struct.
  friend void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, JoinsEnabledEntriesInOrder) {
  EXPECT_EQ(compose_hosts_text_from(Json::parse(GetParam().entries)), GetParam().expected);
}

// One line feed goes between contents and nothing is trimmed, so "a\n" and "b" give "a\n\nb".
// Empty content still takes its place, while an entry whose content is not text is left out
// together with its separator. The names become test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeTest,
    ::testing::Values(
        ComposeCase{"on_off_on",
                    R"([{"status":"on","content":"a"},{"status":"off","content":"b"},)"
                    R"({"status":"on","content":"c"}])",
                    "a\nc"},
        ComposeCase{"trailing_line_feed_doubles_at_seam",
                    R"([{"status":"on","content":"a\n"},{"status":"on","content":"b"}])", "a\n\nb"},
        ComposeCase{"empty_content_keeps_its_place",
                    R"([{"status":"on","content":"a"},{"status":"on","content":""},)"
                    R"({"status":"on","content":"c"}])",
                    "a\n\nc"},
        ComposeCase{"nothing_enabled", R"([{"status":"off","content":"a"}])", ""},
        ComposeCase{"empty_list", "[]", ""},
        ComposeCase{
            "only_exact_on_counts",
            R"([{"status":"ON","content":"1"},{"status":true,"content":"2"},)"
            R"({"content":"3"},{"status":" on","content":"4"},{"status":"on","content":"5"}])",
            "5"},
        ComposeCase{"content_not_text_is_skipped",
                    R"([{"status":"on","content":7},{"status":"on","content":null},)"
                    R"({"status":"on"},"x",1,{"status":"on","content":"ok"}])",
                    "ok"},
        ComposeCase{"crlf_kept_and_duplicates_across_entries_stay",
                    R"([{"status":"on","content":"a\r\nb"},{"status":"on","content":"a\r"}])",
                    "a\r\nb\na\r"}),
    [](const auto& row) { return std::string(row.param.name); });

struct DedupCase {
  const char* name;
  std::string input;
  std::string expected;
  friend void PrintTo(const DedupCase& c, std::ostream* os) { *os << c.name; }
};

class DedupTest : public ::testing::TestWithParam<DedupCase> {};

TEST_P(DedupTest, DropsBlankAndRepeatedLines) {
  EXPECT_EQ(remove_duplicate_lines_in_text(GetParam().input), GetParam().expected);
}

// Lines are compared by their trimmed form, but the first one is kept as written. "a\r\na\n"
// splits into "a\r", "a" and an empty piece; the second equals the first once trimmed, so "a\r" is
// left.
INSTANTIATE_TEST_SUITE_P(
    Cases, DedupTest,
    ::testing::Values(
        DedupCase{"repeat", "a\nb\na", "a\nb"},
        DedupCase{"first_keeps_its_blanks", "  a\na", "  a"},
        DedupCase{"cr_line_and_final_empty_piece", "a\r\na\n", "a\r"},
        DedupCase{"blank_lines_only", "\n \n\t\n", ""}, DedupCase{"empty_text", "", ""},
        DedupCase{"comments_too", "# c\n# c", "# c"},
        DedupCase{"inner_blanks_count", "1.1.1.1 a\n1.1.1.1  a", "1.1.1.1 a\n1.1.1.1  a"},
        DedupCase{"case_counts", "A\na", "A\na"},
        DedupCase{"unicode_space_is_trimmed", "\xE3\x80\x80x\nx\xC2\xA0", "\xE3\x80\x80x"},
        DedupCase{"clean_text_unchanged", "a\n b\nc", "a\n b\nc"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RemoveDuplicateLinesTest, EachEntryHasItsOwnSetAndOtherMembersStay) {
  // The x in entry 2 must survive although entry 1 has one too. Entry 1 is off and is still
  // cleaned, and the number and the bare string must pass through unchanged.
  Json entries =
      Json::parse(R"([{"id":"1","status":"off","content":"x\nx"},{"id":"2","content":"x\n\nx\n"},)"
                  R"({"id":"3","content":5},"text"])");
  remove_duplicate_lines(entries);
  EXPECT_EQ(entries, Json::parse(R"([{"id":"1","status":"off","content":"x"},)"
                                 R"({"id":"2","content":"x"},{"id":"3","content":5},"text"])"));
}

// A long text of block-list lines, repeats near and far, blank lines and lines that differ only in
// surrounding white space, against the rule written out the plain way: keep a line when its
// trimmed form is not empty and was not kept before.
TEST(RemoveDuplicateLinesTest, LongTextMatchesThePlainRule) {
  // The fixed seed gives the same text on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const char* const pads[] = {"", " ", "\t", "\r", "\xE3\x80\x80", "\xC2\xA0"};
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    // The line feed is added before the blank case is chosen, so skipping the rest leaves an empty
    // line.
    if (i > 0) text += '\n';
    const unsigned pick = random() % 10;
    if (pick == 0) continue;  // blank
    // Picks 1 to 3 draw from 50 hosts and repeat often; picks 4 to 9 draw from 100000, so their
    // repeats are rarer and usually far apart.
    const unsigned host = pick < 4 ? random() % 50 : random() % 100000;
    text += pads[random() % 6];
    text += "0.0.0.0 host-" + std::to_string(host) + ".example.com";
    text += pads[random() % 6];
  }
  const auto trim = [](std::string_view line) {
    // One pass is enough because the generator puts at most one pad on each side. Longer runs of
    // blanks would need a loop here.
    for (const std::string_view pad : {" ", "\t", "\r", "\xE3\x80\x80", "\xC2\xA0"}) {
      if (line.starts_with(pad)) line.remove_prefix(pad.size());
      if (line.ends_with(pad)) line.remove_suffix(pad.size());
    }
    return std::string(line);
  };
  std::set<std::string> seen;
  std::string expected;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    const std::string key = trim(line);
    // An empty key never reaches the set, and insert reports false for a key already kept.
    if (!key.empty() && seen.insert(key).second) {
      // A kept line is never empty, so an empty result means that no line has been kept yet.
      if (!expected.empty()) expected += '\n';
      expected += line;
    }
    // Leaving only here lets the piece after the last line feed be handled like the others.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(remove_duplicate_lines_in_text(text), expected);
}

}  // namespace
}  // namespace zun
