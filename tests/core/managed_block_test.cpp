/*
 * Checks the text functions that keep one marked block inside a hosts file: finding its marker
 * lines, replacing what lies between them, cutting the text into the parts before, inside and
 * outside, and deciding whether a copy of the present text must be kept before a write. Most tests
 * are tables whose rows give whole input and output texts, so a byte moved outside the block fails
 * a row as surely as a wrong block does. Files with unpaired or repeated markers go through the
 * finding, splicing and reading functions together, which have to agree on refusing them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "managed_block.h"

namespace zun {
namespace {

// Both markers stand without a line feed, so each row spells out its own line ends and trailing
// blanks.
const std::string B = "# BEGIN ZUN MANAGED BLOCK";
const std::string E = "# END ZUN MANAGED BLOCK";

struct SpliceCase {
  const char* name;
  std::string file;
  std::string composed;
  std::string expected;
  // GoogleTest finds this by argument lookup and prints the row's name in a failure instead of its
  // long texts.
  friend void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.name; }
};

class SpliceTest : public ::testing::TestWithParam<SpliceCase> {};

// The first splice is compared whole with the expected text, then serves as the input of a second
// one.
TEST_P(SpliceTest, PutsTheComposedTextInTheBlockAndKeepsEveryOtherByte) {
  const auto& c = GetParam();
  const auto spliced = splice_managed_block(c.file, c.composed);
  ASSERT_TRUE(spliced) << spliced.error();
  EXPECT_EQ(*spliced, c.expected);
  // Writing the same text again changes nothing.
  EXPECT_EQ(splice_managed_block(*spliced, c.composed).value(), c.expected);
}

// A file lacking its final line feed gets one before a new block, while an empty file gets no
// blank line in front. A block already at the end without a line feed stays that way. The composed
// text is followed by one line feed of its own, so "x\n" leaves an empty line before the end
// marker, but an empty composition puts nothing between the markers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpliceTest,
    ::testing::Values(
        SpliceCase{"no_block", "127.0.0.1 localhost\n", "10.0.0.5 api.test",
                   "127.0.0.1 localhost\n" + B + "\n10.0.0.5 api.test\n" + E + "\n"},
        SpliceCase{"no_block_no_final_line_feed", "127.0.0.1 localhost", "10.0.0.5 api.test",
                   "127.0.0.1 localhost\n" + B + "\n10.0.0.5 api.test\n" + E + "\n"},
        SpliceCase{"empty_file", "", "10.0.0.5 api.test", B + "\n10.0.0.5 api.test\n" + E + "\n"},
        SpliceCase{"block_first", B + "\nold\n" + E + "\n127.0.0.1 localhost\n", "new",
                   B + "\nnew\n" + E + "\n127.0.0.1 localhost\n"},
        SpliceCase{"block_in_the_middle", "a\n" + B + "\nold 1\nold 2\n" + E + "\nb\n", "new",
                   "a\n" + B + "\nnew\n" + E + "\nb\n"},
        SpliceCase{"block_last", "a\n" + B + "\nold\n" + E + "\n", "new",
                   "a\n" + B + "\nnew\n" + E + "\n"},
        SpliceCase{"block_last_without_final_line_feed", "a\n" + B + "\nold\n" + E, "new",
                   "a\n" + B + "\nnew\n" + E},
        SpliceCase{"empty_block", "a\n" + B + "\n" + E + "\nb", "new",
                   "a\n" + B + "\nnew\n" + E + "\nb"},
        // The markers' trailing blanks and carriage returns are part of their lines; the lines
        // outside keep theirs.
        SpliceCase{"crlf_file", "a\r\n" + B + "\r\nold\r\n" + E + "\r\nb\r\n", "new\r\nnewer",
                   "a\r\n" + B + "\nnew\r\nnewer\n" + E + "\nb\r\n"},
        SpliceCase{"markers_with_trailing_blanks", "a\n" + B + " \t\nold\n" + E + "  \nb\n", "new",
                   "a\n" + B + "\nnew\n" + E + "\nb\n"},
        SpliceCase{"empty_composition", "a\n" + B + "\nold\n" + E + "\nb\n", "",
                   "a\n" + B + "\n" + E + "\nb\n"},
        SpliceCase{"empty_composition_without_block", "a\n", "", "a\n" + B + "\n" + E + "\n"},
        SpliceCase{"composition_ending_with_line_feed", "a\n", "x\n",
                   "a\n" + B + "\nx\n\n" + E + "\n"},
        // Not whole marker lines: text like any other, so the block goes at the end.
        SpliceCase{"indented_or_extended_markers_are_no_markers",
                   " " + B + "\n" + B + " x\nx" + E + "\n", "new",
                   " " + B + "\n" + B + " x\nx" + E + "\n" + B + "\nnew\n" + E + "\n"},
        SpliceCase{"lower_case_is_no_marker", "# begin zun managed block\n", "new",
                   "# begin zun managed block\n" + B + "\nnew\n" + E + "\n"}));

struct BrokenCase {
  const char* name;
  std::string file;
  // Line numbers counted from 1, in rising order, of all the marker lines in the file and not just
  // the surplus ones.
  std::vector<std::size_t> lines;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenMarkersTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenMarkersTest, AreRefusedWithTheirLineNumbers) {
  const auto& c = GetParam();
  const BlockMarkers markers = find_managed_block(c.file);
  EXPECT_FALSE(markers.block);
  EXPECT_EQ(markers.broken_lines, c.lines);
  const auto spliced = splice_managed_block(c.file, "new");
  ASSERT_FALSE(spliced);
  EXPECT_EQ(spliced.error(), broken_block_error(c.lines));
  // Empty even where text does stand before the first marker, as in "a\n" followed by a lone begin
  // marker.
  EXPECT_EQ(text_before_block(c.file), "");
  // The same answer as for a file without a block. Splicing tells the two apart: it appends a
  // block there and refuses here.
  EXPECT_EQ(text_inside_block(c.file), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMarkersTest,
    ::testing::Values(BrokenCase{"begin_without_end", "a\n" + B + "\nb\n", {2}},
                      BrokenCase{"begin_as_last_line", "a\n" + B, {2}},
                      BrokenCase{"end_without_begin", "a\r\nb\r\n" + E + "\r\n", {3}},
                      BrokenCase{"end_before_begin", E + "\nx\n" + B + "\n", {1, 3}},
                      BrokenCase{"two_begins", B + "\n" + B + "\nx\n" + E + "\n", {1, 2, 4}},
                      BrokenCase{"two_ends", B + "\n" + E + "\n" + E + "\n", {1, 2, 3}},
                      BrokenCase{
                          "two_blocks", "a\n" + B + "\n" + E + "\n" + B + "\n" + E, {2, 3, 4, 5}}));

TEST(BrokenMarkersTextTest, NamesTheLines) {
  EXPECT_EQ(broken_block_error({3}), "hosts文件中的 ZUN 区块标记不完整，未写入: 第 3 行");
  EXPECT_EQ(broken_block_error({1, 12}), "hosts文件中的 ZUN 区块标记不完整，未写入: 第 1, 12 行");
}

TEST(BrokenMarkersTextTest, MarkersAmongTheEntriesAreRefused) {
  // The number counts from the start of the composed text, not of the file: the marker is its
  // second line. Written out, it would leave a second end marker, and the next splice would refuse
  // the file.
  EXPECT_EQ(splice_managed_block("a\n", "x\n" + E).error(),
            "启用的条目中含有 ZUN 区块标记，未写入: 第 2 行");
  // A complete pair is refused as well, and trailing blanks do not hide a marker.
  EXPECT_EQ(splice_managed_block("a\n", B + "\nx\n" + E + "  ").error(),
            "启用的条目中含有 ZUN 区块标记，未写入: 第 1, 3 行");
}

TEST(BlockPartsTest, BeforeInsideAndOutside) {
  const std::string file = "a\n" + B + "\nx\ny\n" + E + "\nb\n";
  EXPECT_EQ(text_before_block(file), "a\n");
  EXPECT_EQ(text_inside_block(file), "x\ny\n");
  EXPECT_EQ(text_outside_block(file), "a\nb\n");
  // Without a block the whole text is outside, and before the block to come.
  EXPECT_EQ(text_before_block("a\nb"), "a\nb");
  EXPECT_EQ(text_outside_block("a\nb"), "a\nb");
  EXPECT_EQ(text_inside_block("a\nb"), std::nullopt);
  // The block at the end without a final line feed.
  EXPECT_EQ(text_outside_block("a\n" + B + "\n" + E), "a\n");
  // An empty block gives an empty text, not nullopt, which stands for having no block.
  EXPECT_EQ(text_inside_block("a\n" + B + "\n" + E), "");
}

// Case and blanks count: of the values tried, just the exact word selects the block, and the
// others fall back to the whole file.
TEST(BlockPartsTest, TheScopeSetting) {
  EXPECT_EQ(write_scope_named("block"), WriteScope::Block);
  for (const char* other : {"file", "", "Block", " block"}) {
    EXPECT_EQ(write_scope_named(other), WriteScope::File) << other;
  }
}

struct KeepCase {
  const char* name;
  WriteScope scope;
  std::string current;
  bool own;
  // The text of the last write, or nullopt when it is unknown.
  std::optional<std::string> last;
  bool kept;
  friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
};

class OutsideCopyTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(OutsideCopyTest, KeepsWhatTheWriteWouldLose) {
  const auto& c = GetParam();
  // The last text is passed as a callable, so the function itself decides whether to ask for it.
  EXPECT_EQ(keeps_outside_copy(c.scope, c.current, c.own, [&] { return c.last; }), c.kept);
}

// These two must stay below B and E: globals of one source file are initialized in the order of
// their definitions.
const std::string kBlockOf1 = B + "\n10.0.0.1 a\n" + E + "\n";
const std::string kBlockOf2 = B + "\n10.0.0.2 a\n" + E + "\n";

// In file scope the whole text is replaced, so a copy is needed unless the text is ZUN's own with
// nothing but blanks outside a block. In block scope only the inside is lost: changed lines around
// an unchanged block need no copy, while an inside that differs from the last one, or has nothing
// to be compared with, does. With the block gone or broken there is no inside to lose.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideCopyTest,
    ::testing::Values(
        KeepCase{"file_someone_elses", WriteScope::File, "x\n", false, std::nullopt, true},
        KeepCase{"file_own", WriteScope::File, "10.0.0.1 a", true, std::nullopt, false},
        // Back from block mode: the lines outside ZUN's last block were never ZUN's.
        KeepCase{"file_own_block_with_lines_outside", WriteScope::File, "x\n" + kBlockOf1, true,
                 std::nullopt, true},
        KeepCase{"file_own_block_alone", WriteScope::File, kBlockOf1 + " \n", true, std::nullopt,
                 false},
        KeepCase{"block_own", WriteScope::Block, "x\n" + kBlockOf1, true, std::nullopt, false},
        KeepCase{"block_outside_changed", WriteScope::Block, "y\n" + kBlockOf1 + "z\n", false,
                 "x\n" + kBlockOf1, false},
        KeepCase{"block_inside_changed", WriteScope::Block, "x\n" + kBlockOf2, false,
                 "x\n" + kBlockOf1, true},
        KeepCase{"block_inside_changed_last_unknown", WriteScope::Block, "x\n" + kBlockOf2, false,
                 std::nullopt, true},
        // The first write in block mode after one of the whole file.
        KeepCase{"block_after_a_whole_file_write", WriteScope::Block, "x\n" + kBlockOf2, false,
                 "10.0.0.1 a", true},
        KeepCase{"block_removed_by_someone_else", WriteScope::Block, "x\n", false,
                 "x\n" + kBlockOf1, false},
        KeepCase{"block_broken_by_someone_else", WriteScope::Block, "x\n" + B + "\n", false,
                 "x\n" + kBlockOf1, false}));

TEST(FindBlockTest, LargeFileWithTheBlockAtTheEnd) {
  std::string file;
  for (int i = 0; i < 200000; ++i) file += "# comment " + std::to_string(i) + "\n0.0.0.0 x\n";
  const std::size_t size = file.size();
  file += B + "\nold\n" + E + "\n";
  const BlockMarkers markers = find_managed_block(file);
  ASSERT_TRUE(markers.block);
  EXPECT_EQ(markers.block->begin, size);
  // The inner range starts after the begin marker's line feed and includes the one that ends the
  // last inner line.
  EXPECT_EQ(file.substr(markers.block->inner_begin,
                        markers.block->inner_end - markers.block->inner_begin),
            "old\n");
  file += B + "\n";
  EXPECT_EQ(find_managed_block(file).broken_lines,
            (std::vector<std::size_t>{400001, 400003, 400004}));
}

}  // namespace
}  // namespace zun
