#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "file_io.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {
namespace {

struct TrimCase {
  const char* name;
  std::string input;
  std::string expected;
  friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_unicode_space(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    ::testing::Values(
        TrimCase{"ascii_blanks", " \t\r\n\v\f a b \t\r\n", "a b"},
        TrimCase{"nel_and_nbsp", "\xC2\x85\xC2\xA0x\xC2\xA0", "x"},
        TrimCase{"ogham_and_en_quad", "\xE1\x9A\x80\xE2\x80\x80x\xE2\x80\x8A", "x"},
        TrimCase{"line_and_paragraph_separators", "\xE2\x80\xA8x\xE2\x80\xA9", "x"},
        TrimCase{"narrow_nbsp_math_space_ideographic", "\xE2\x80\xAF\xE2\x81\x9Fx\xE3\x80\x80",
                 "x"},
        TrimCase{"zero_width_space_is_not_white_space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
        TrimCase{"byte_order_mark_is_not_white_space", "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
        TrimCase{"only_white_space", " \xE3\x80\x80\n", ""},
        TrimCase{"inner_space_stays", "　a　b　", "a　b"},
        TrimCase{"chinese_text_untouched", "中文", "中文"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Utf8Test, LossyDecodingReplacesEachInvalidSequence) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one maximal invalid part: one replacement character.
  EXPECT_EQ(utf8_lossy("\xE4\xB8"
                       "x"),
            "\xEF\xBF\xBD"
            "x");
  EXPECT_EQ(utf8_lossy("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("中"), "中");
}

TEST(Utf8Test, StrictValidation) {
  EXPECT_TRUE(is_valid_utf8("plain ascii text that is longer than eight bytes"));
  EXPECT_TRUE(is_valid_utf8("中文 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xC1\xBF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abcdefgh\xE4\xB8"));  // cut short after the fast path
}

}  // namespace
}  // namespace zun

namespace zun {
namespace {

// Files are read into place, sized by the file when it tells its size and growing otherwise: a
// regular file of every size around the first guess, and a pipe that delivers more than that
// guess in small pieces, come back byte for byte.
TEST(ReadDescriptorTest, ReturnsEveryByteOfFilesAndPipes) {
  std::string text;
  for (int i = 0; text.size() < (200u << 10); ++i)
    text += "0.0.0.0 host-" + std::to_string(i) + "\n";
  char dir_template[] = "/tmp/zun-read-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/file";
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535},
                                 std::size_t{65536}, std::size_t{65537}, text.size()}) {
    const std::string bytes = text.substr(0, size);
    ASSERT_TRUE(replace_file_atomically(path, bytes));
    EXPECT_EQ(read_file_bytes(path).value(), bytes) << size;
  }
  ::unlink(path.c_str());
  ::rmdir(dir_template);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < text.size(); at += 1000) {
      const std::string_view piece = std::string_view(text).substr(at, 1000);
      ASSERT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    ::close(fds[1]);
  });
  const auto read = read_descriptor(fds[0]);
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(read.value(), text);
}

}  // namespace
}  // namespace zun
