#include <gtest/gtest.h>

#include "hosts_text.h"

namespace zun {
namespace {

struct ComposeCase {
  const char* name;
  const char* entries;
  std::string expected;
  friend void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, JoinsEnabledEntriesInOrder) {
  EXPECT_EQ(compose_hosts_text_from(Json::parse(GetParam().entries)), GetParam().expected);
}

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
  Json entries =
      Json::parse(R"([{"id":"1","status":"off","content":"x\nx"},{"id":"2","content":"x\n\nx\n"},)"
                  R"({"id":"3","content":5},"text"])");
  remove_duplicate_lines(entries);
  EXPECT_EQ(entries, Json::parse(R"([{"id":"1","status":"off","content":"x"},)"
                                 R"({"id":"2","content":"x"},{"id":"3","content":5},"text"])"));
}

}  // namespace
}  // namespace zun
