/*
 * Checks the Punycode encoder on single strings of code points, and the conversion of whole host
 * names to ASCII, including the names it must refuse.
 */
#include "idna.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zun {
namespace {

// The examples of RFC 3492, section 7.1, and a few well-known names.
TEST(Punycode, EncodesTheRfcExamples) {
  // The basic characters come first, then a hyphen, then the encoded rest: "bücher" gives "bcher",
  // "-" and "kva". Text with only basic characters still gets the closing hyphen, but empty text
  // gets none.
  const std::vector<std::pair<std::u32string, std::string>> cases = {
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {U"-> $1.00 <-", "-> $1.00 <--"},
      {U"b\u00fccher", "bcher-kva"},
      {U"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(punycode_encode(input), expected);
}

TEST(IdnaToAscii, GivesTheFormLookupsAskFor) {
  // No value means the name is refused. Sixty letters and ü already exceed the 63 bytes a label
  // may have once "xn--" is added. A final dot is kept, and plain ASCII names are only lowercased.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"bücher.example", "xn--bcher-kva.example"},
      {"Bücher.Example", "xn--bcher-kva.example"},
      {"ÖBB.at", "xn--bb-eka.at"},
      {"例え.テスト", "xn--r8jz45g.xn--zckzah"},
      {"中文.cn.", "xn--fiq228c.cn."},
      {"API.Dev.Test", "api.dev.test"},
      {"under_score.test", "under_score.test"},
      {"a..b", std::nullopt},
      {"", std::nullopt},
      {"-ü.test", std::nullopt},
      {"ü-.test", std::nullopt},
      {"üx--y.test", std::nullopt},
      {"☃.test", std::nullopt},
      {"\xff.test", std::nullopt},
      {std::string(60, 'a') + "ü.test", std::nullopt},
      {std::string(200, 'a') + "." + std::string(60, 'b') + ".ü", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(idna_to_ascii(name), expected) << name;
}

}  // namespace
}  // namespace zun
