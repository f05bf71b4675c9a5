#include <gtest/gtest.h>

#include "json_text.h"

namespace zun {
namespace {

const char* kDocument =
    R"([{"b":[],"a":{},"c":[1,-2,18446744073709551615,-9223372036854775808,0.5,-0.0,1e+300,)"
    R"(2.0,true,false,null]},"tab\t cr\r lf\n quote\" slash\\ ctl\u0001\u001f del\u007f 中 )"
    R"(\ud83d\ude00",{"nested":[[[]],[{}],{"x":{"y":"z"}}]}])";

TEST(JsonTextTest, WritesTheLibraryLayoutExactly) {
  const Json value = parse_json(kDocument).value();
  EXPECT_EQ(value, Json::parse(kDocument));
  EXPECT_EQ(to_pretty_json(value).value(), value.dump(2));
  EXPECT_EQ(to_compact_json(value).value(), value.dump());
}

// Texts are scanned several bytes at a time, so every character that needs an escape is tried at
// every place of a word and beside each other (a backslash before a quote, two escapes in a row),
// in both directions, against the library's own writer and reader.
TEST(JsonTextTest, EscapesAtEveryPlaceRoundTripLikeTheLibrary) {
  const std::string specials[] = {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "\xE4\xB8\xAD", "/"};
  for (const std::string& one : specials) {
    for (const std::string& two : specials) {
      for (std::size_t at = 0; at < 20; ++at) {
        std::string text(24, 'a');
        text.insert(at, one + two);
        const Json value = Json::array({text, Json::object({{text, text}})});
        const std::string compact = to_compact_json(value).value();
        ASSERT_EQ(compact, value.dump()) << at;
        ASSERT_EQ(to_pretty_json(value).value(), value.dump(2)) << at;
        ASSERT_EQ(parse_json(compact).value(), value) << compact;
        ASSERT_EQ(parse_json(value.dump(2)).value(), value) << compact;
      }
    }
  }
}

// The text written in pieces, as data.json is, joins to exactly the text written whole: escapes
// of every kind at and across the ends of the writer's steps and pieces, long texts, non-ASCII.
TEST(JsonTextTest, WrittenInPiecesJoinsToTheWholeText) {
  std::string escapes;
  for (int c = 1; c < 0x20; ++c) escapes += static_cast<char>(c);
  escapes += "\"\\ \xE4\xB8\xAD /";
  std::string long_list;
  while (long_list.size() < (std::size_t{600} << 10)) long_list += "0.0.0.0 ad-" + escapes + "\n";
  const Json value =
      Json::array({parse_json(kDocument).value(), long_list, std::string(300000, 'a') + escapes,
                   Json::object({{escapes, long_list}, {"n", Json::array({1, 2.5, nullptr})}})});
  std::string joined;
  std::size_t pieces = 0;
  const std::string error = write_pretty_json(value, [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
    return true;
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(joined, to_pretty_json(value).value());
  EXPECT_EQ(joined, value.dump(2));
  EXPECT_GT(pieces, 1u);

  // A refused piece stops the writing; the error is the writer's own.
  std::size_t offered = 0;
  EXPECT_EQ(write_pretty_json(value,
                              [&](std::string_view) {
                                ++offered;
                                return false;
                              }),
            "");
  EXPECT_EQ(offered, 1u);
  EXPECT_NE(
      write_pretty_json(Json::array({"ok", "bad \xC3"}), [](std::string_view) { return true; })
          .find("invalid UTF-8 byte at index 4: 0xC3"),
      std::string::npos);
}

// data.json's writer takes texts 64 bytes at a time and copies the runs between escapes whole:
// one escape, two in a row and a non-ASCII character at every place of such a block, in texts of
// every length up to a few blocks (so that each ends anywhere near a block's end), and block-list
// lines of every length, join to exactly the library's text. A text that is not UTF-8 after a long
// ASCII run is still refused with the place of its first bad byte.
TEST(JsonTextTest, WrittenInPiecesEscapesAtEveryPlaceOfABlock) {
  const std::string specials[] = {"\n", "\r\n", "\"", "\\", "\x01", "\x1f", "\xE4\xB8\xAD"};
  Json texts = Json::array();
  for (const std::string& special : specials) {
    for (std::size_t length = 0; length < 200; ++length) {
      std::string text(length, 'a');
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
      texts.push_back(text);
      for (const std::size_t at : {std::size_t{0}, length / 2, length}) {
        std::string with = text;
        with.insert(at, special);
        texts.push_back(with);
      }
    }
    for (std::size_t at = 0; at <= 140; ++at) {
      std::string with(140, 'a');
      with.insert(at, special);
      texts.push_back(with);
    }
  }
  std::string lines;
  for (std::size_t length = 1; length < 150; ++length) lines += std::string(length, 'h') + "\n";
  texts.push_back(lines);
  texts.push_back(Json::object({{lines, lines}}));

  std::string joined;
  EXPECT_EQ(write_pretty_json(texts,
                              [&](std::string_view piece) {
                                joined.append(piece);
                                return true;
                              }),
            "");
  EXPECT_EQ(joined, texts.dump(2));

  for (const std::size_t at : {std::size_t{100}, std::size_t{1000}, std::size_t{5000}}) {
    const Json bad = Json::array({std::string(at, 'a') + "\xC3" + std::string(300, 'b')});
    EXPECT_EQ(write_pretty_json(bad, [](std::string_view) { return true; }),
              "invalid UTF-8 byte at index " + std::to_string(at) + ": 0xC3");
  }
}

// A store of tens of megabytes, parsed while its text is given back, makes the same value, and an
// error past the part given back names the same line and column.
TEST(JsonTextTest, ParsedWhileGivenBackMakesTheSameValueAndErrors) {
  const std::string line = "0.0.0.0 " + std::string(200, 'h') + ".example\n";
  std::string entry;
  entry.reserve(std::size_t{37} << 20);
  while (entry.size() < (std::size_t{36} << 20)) entry += line;
  const Json value = Json::array({Json::object({{"content", entry}, {"id", "a"}}),
                                  Json::object({{"content", "x\ty"}, {"id", "b"}})});
  const std::string text = to_pretty_json(value).value();
  std::string owner = "  " + text;
  const auto parsed = parse_json_consuming(owner, std::string_view(owner).substr(2));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, value);
  // What was read went back to the system: those pages of the text now read as zeros.
  EXPECT_EQ(owner[std::size_t{1} << 20], '\0');

  const std::string broken = text.substr(0, text.size() - 40) + "\n\n  ,x";
  std::string broken_owner = broken;
  const auto refused = parse_json_consuming(broken_owner, broken_owner);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), parse_json(broken).error());
}

TEST(JsonTextTest, BecomesARecordWithTheSameMembersInNameOrder) {
  Json value = parse_json(kDocument).value();
  const OrderedJson copied(value);
  const OrderedJson moved = into_ordered_json(std::move(value));
  EXPECT_EQ(moved, copied);
  EXPECT_EQ(moved.dump(), copied.dump());
  EXPECT_EQ(into_ordered_json(Json::parse(R"({"b":1,"a":{"d":[2],"c":"x"}})")).dump(),
            R"({"a":{"c":"x","d":[2]},"b":1})");
}

TEST(JsonTextTest, RefusesToWriteTextThatIsNotUtf8) {
  const auto text = to_compact_json(Json::array({"ok", "bad \xC3"}));
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().find("invalid UTF-8 byte at index 4: 0xC3"), std::string::npos)
      << text.error();
  EXPECT_FALSE(to_pretty_json(Json::object({{"\xFF", 1}})));
}

struct BadCase {
  const char* name;
  std::string text;
  std::string message;
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class ParseErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseErrorTest, NamesLineAndColumn) {
  const auto value = parse_json(GetParam().text);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseErrorTest,
    ::testing::Values(
        BadCase{"empty", "",
                "parse error at line 1, column 1: unexpected end of input while "
                "parsing a value"},
        BadCase{"byte_order_mark", "\xEF\xBB\xBF[]",
                "parse error at line 1, column 1: unexpected byte-order mark"},
        BadCase{"second_line", "[1,\n  }",
                "parse error at line 2, column 3: unexpected character '}'"},
        // Named whole: a single byte of it would make the message invalid UTF-8.
        BadCase{"character_of_three_bytes", "\xE2\x80\x8B[]",
                "parse error at line 1, column 1: unexpected character '\xE2\x80\x8B' (U+200B)"},
        BadCase{"trailing", "[] x",
                "parse error at line 1, column 4: unexpected trailing characters"},
        BadCase{"missing_colon", "{\"a\" 1}", "parse error at line 1, column 6: expected ':'"},
        BadCase{"raw_line_feed_in_string", "[\"a\nb\"]",
                "parse error at line 1, column 4: control character U+000A must be escaped in a "
                "string"},
        BadCase{"bad_escape", "[\"\\x\"]", "parse error at line 1, column 4: invalid escape"},
        BadCase{"lone_surrogate", "[\"\\udc00\"]",
                "parse error at line 1, column 9: lone low surrogate in a \\u escape"},
        BadCase{"leading_zero", "[01]", "parse error at line 1, column 3: expected ',' or ']'"},
        BadCase{"huge_number", "[1e400]", "parse error at line 1, column 7: number out of range"},
        BadCase{"not_utf8", "[\"\xFF\"]", "parse error: stream did not contain valid UTF-8"},
        BadCase{"too_deep", std::string(1002, '[') + std::string(1002, ']'),
                "parse error at line 1, column 1002: nesting deeper than 1000 levels"}),
    [](const auto& row) { return std::string(row.param.name); });

// A number the writer would give back in another form is kept as it was written, in both layouts
// and through a record; one it gives back unchanged stays an ordinary number.
TEST(JsonTextTest, NumbersComeBackAsTheyWereWritten) {
  struct NumberCase {
    const char* text;
    bool kept_as_text;
    double value;
  };
  const NumberCase cases[] = {
      {"123456789012345678901234567890", true, 1.2345678901234568e29},
      {"1E2", true, 100},
      {"-0", true, 0},
      {"1e300", true, 1e300},
      {"2.50", true, 2.5},
      {"0.1e-2", true, 0.001},
      {"300", false, 300},
      {"-7", false, -7},
      {"1.5", false, 1.5},
      {"2.0", false, 2},
      {"-0.0", false, 0},
      {"18446744073709551615", false, 18446744073709551615.0},
  };
  for (const auto& row : cases) {
    const std::string compact = std::string(R"({"n":)") + row.text + R"(,"s":[)" + row.text + "]}";
    const Json value = parse_json(compact).value();
    EXPECT_EQ(number_text(value["n"]).has_value(), row.kept_as_text) << row.text;
    EXPECT_EQ(value["n"].is_number(), !row.kept_as_text) << row.text;
    EXPECT_DOUBLE_EQ(number_value(value["n"]).value(), row.value) << row.text;
    EXPECT_EQ(to_compact_json(value).value(), compact);
    EXPECT_EQ(to_pretty_json(value).value(), std::string("{\n  \"n\": ") + row.text +
                                                 ",\n  \"s\": [\n    " + row.text + "\n  ]\n}");
    EXPECT_EQ(to_compact_json(into_ordered_json(Json(value))).value(), compact);
    EXPECT_EQ(to_compact_json(Json(OrderedJson(value))).value(), compact);
  }
  EXPECT_FALSE(number_value(Json("1")));
  EXPECT_EQ(library_number("-0"), Json(0));
  EXPECT_EQ(library_number("1E2"), Json(100.0));
}

TEST(JsonTextTest, LaterDuplicateMemberWins) {
  EXPECT_EQ(parse_json(R"({"a":1,"a":2})").value(), Json::parse(R"({"a":2})"));
}

}  // namespace
}  // namespace zun
