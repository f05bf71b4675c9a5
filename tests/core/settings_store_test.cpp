/*
 * Tests the JSON settings file from text to record and back: decoding with exact error messages,
 * compact writing in a fixed member order, resetting, and filling in defaults at start. The
 * fixture gives each test its own directories, and tests compare raw file bytes as well as decoded
 * values. Decoding faults run through one table, which checks both the text decoder and the
 * decoder for already parsed values, so the two must agree on wording.
 */
#include <filesystem>
#include <regex>

#include "settings_store.h"
#include "temp_home.h"

namespace zun {
namespace {

// Already in the exact form the writer produces: no blanks, members in declaration order. Tests
// can therefore compare the file with it byte for byte. In this raw string the two backslashes are
// JSON's escape for one.
const std::string kValid =
    R"({"theme":{"language":"en-US","theme":"dark","themeColor":"#112233"},)"
    R"("advanced":{"removeDuplicates":true,"hostPath":"C:\\hosts","dataPath":"/d","exportType":"json"}})";

class SettingsStoreTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
  }
  std::string file() const { return test::read_all(config_json_path(context_)); }
  // The expected defaults depend on the test's own data directory, so the fixture holds a
  // placeholder of 10 characters that is replaced here. If the placeholder were missing, replace()
  // would throw instead of comparing wrong text.
  std::string default_file() const {
    std::string text = test::fixture("default_config.json");
    text.replace(text.find("@DATA_DIR@"), 10, context_.data_dir);
    return text;
  }
};

// Starts from a valid file with other values, so the reset has to overwrite and not merely fill a
// gap.
TEST_F(SettingsStoreTest, ResetWritesDefaultsCompactInDeclarationOrder) {
  test::write_all(config_json_path(context_), kValid);
  ASSERT_TRUE(reset_config(context_));
  EXPECT_EQ(file(), default_file());
  const auto config = get_config(context_);
  ASSERT_TRUE(config);
  // The JSON value handed out must keep the same member order as the file, which the dump shows.
  EXPECT_EQ(config->dump(), default_file());
}

TEST_F(SettingsStoreTest, ReadsBackWhatWasWritten) {
  const auto decoded = decode_config_text(kValid, true);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(decoded->advanced.removeDuplicates);
  EXPECT_EQ(decoded->advanced.hostPath, "C:\\hosts");
  ASSERT_TRUE(update_config(context_, *decoded));
  EXPECT_EQ(file(), kValid);  // backslashes doubled, nothing else escaped
  EXPECT_EQ(read_config(context_).value(), *decoded);
}

// One faulty input with its expected error. An empty position means that only the general form of
// the position is checked, not its numbers.
struct DecodeCase {
  const char* name;
  std::string text;
  std::string message;  // without the position
  // " at line L column C" when the row pins it: a syntax fault names the faulty character itself,
  // a type or missing-field fault the last character of the value or object.
  std::string position = {};
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, FileTextNamesTheFaultAndItsPosition) {
  const auto decoded = decode_config_text(GetParam().text, true);
  ASSERT_FALSE(decoded);
  // The message is matched literally: the inner replace puts a backslash before each character
  // special to regular expressions, such as the braces or dots. Only the line and column numbers
  // stay open.
  EXPECT_TRUE(std::regex_match(
      decoded.error(),
      std::regex(
          std::regex_replace(GetParam().message, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
          " at line [0-9]+ column [0-9]+")))
      << decoded.error();
  if (!GetParam().position.empty()) {
    EXPECT_EQ(decoded.error(), GetParam().message + GetParam().position);
  }
  // An argument value is decoded by the same rules, without a position.
  if (const auto value = nlohmann::ordered_json::parse(GetParam().text, nullptr, false);
      !value.is_discarded()) {
    // Runs only for rows that are valid JSON, such as `{}` or a number in place of text. Syntax
    // faults are discarded by the parser and have no value to decode.
    const auto from_value = decode_config_value(value);
    ASSERT_FALSE(from_value);
    // A parsed object has no duplicates, and the JSON library skips a byte-order mark.
    if (GetParam().message.starts_with("duplicate") || GetParam().text.starts_with("\xEF")) return;
    EXPECT_EQ(from_value.error(), GetParam().message);
  }
}

// Wraps an `advanced` value in an otherwise valid config. The text before it is 66 characters
// long, so the value starts at column 67; rows with a fixed column count from there.
std::string with_advanced(const std::string& advanced) {
  return R"({"theme":{"language":"a","theme":"b","themeColor":"c"},"advanced":)" + advanced + "}";
}

// Several rows show which fault wins. The `duplicate` text also ends too early, yet the repeated
// key is reported first, at the colon in column 36. In `missing_nested` the object fills columns
// 67 to 92, and the missing field is reported at its closing brace.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        DecodeCase{"empty_object", "{}", "missing field `theme`", " at line 1 column 2"},
        DecodeCase{"missing_nested", with_advanced(R"({"removeDuplicates":false})"),
                   "missing field `hostPath`", " at line 1 column 92"},
        DecodeCase{"duplicate", R"({"theme":{"language":"a","language":"b")",
                   "duplicate field `language`", " at line 1 column 36"},
        DecodeCase{"string_for_boolean",
                   with_advanced(R"({"removeDuplicates":"true","hostPath":"","dataPath":"",)"
                                 R"("exportType":""})"),
                   "invalid type: string \"true\", expected a boolean", " at line 1 column 92"},
        DecodeCase{"number_for_text",
                   with_advanced(R"({"removeDuplicates":false,"hostPath":5,"dataPath":"",)"
                                 R"("exportType":""})"),
                   "invalid type: integer `5`, expected a string"},
        DecodeCase{"array_record", "[]", "invalid type: sequence, expected struct Config"},
        DecodeCase{"empty_text", "", "EOF while parsing a value"},
        DecodeCase{"two_blanks", "  ", "EOF while parsing a value"},
        DecodeCase{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value"},
        DecodeCase{"trailing",
                   with_advanced(R"({"removeDuplicates":false,"hostPath":"",)"
                                 R"("dataPath":"","exportType":""})") +
                       "x",
                   "trailing characters", " at line 1 column 138"},
        DecodeCase{"stray_character", "x", "expected value", " at line 1 column 1"},
        DecodeCase{"key_not_a_string", "{x", "key must be a string", " at line 1 column 2"},
        DecodeCase{"trailing_comma", R"({"a":1,})", "trailing comma", " at line 1 column 8"},
        DecodeCase{"fault_on_the_second_line", "{\n  x", "key must be a string",
                   " at line 2 column 3"},
        DecodeCase{"unknown_member_missing_colon", R"({"a" 1})", "expected `:`",
                   " at line 1 column 6"},
        DecodeCase{"leading_zero", R"({"theme":01})", "invalid number", " at line 1 column 11"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DecodePositionTest, CountsLinesAndColumns) {
  const auto decoded = decode_config_text("{\n  \"theme\": 7", true);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(),
            "invalid type: integer `7`, expected struct ThemeConfig at line 2 column 12");
}

// Unknown members appear at the top level and in both records, one of them with nested values, so
// skipping has to pass over whole values. Writing the decoded record back loses them.
TEST_F(SettingsStoreTest, UnknownMembersAreSkippedAndDropped) {
  const std::string text = R"({"x":[1,{"y":null}],"theme":{"language":"a","theme":"b",)"
                           R"("themeColor":"c","extra":true},"advanced":{"removeDuplicates":false,)"
                           R"("hostPath":"h","dataPath":"d","exportType":"e","more":"m"}})";
  const auto decoded = decode_config_text(text, true);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_TRUE(write_config(context_, *decoded));
  EXPECT_EQ(file().find("extra"), std::string::npos);
  EXPECT_EQ(file().find("more"), std::string::npos);
}

TEST_F(SettingsStoreTest, ReadErrors) {
  auto config = read_config(context_);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "No such file or directory (os error 2)");
  // The text is checked as UTF-8 before it is parsed, so this error has neither a JSON message nor
  // a position.
  test::write_all(config_json_path(context_), "{\"theme\":\"\xFF\"}");
  config = read_config(context_);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "stream did not contain valid UTF-8");
}

struct EnsureCase {
  const char* name;
  // No value means that no file is created before the call.
  std::optional<std::string> before;
  bool rewritten;
  friend void PrintTo(const EnsureCase& c, std::ostream* os) { *os << c.name; }
};

class EnsureDefaultTest : public SettingsStoreTest,
                          public ::testing::WithParamInterface<EnsureCase> {};

TEST_P(EnsureDefaultTest, FillsOnlyMissingOrEmptyFiles) {
  if (GetParam().before) test::write_all(config_json_path(context_), *GetParam().before);
  ASSERT_TRUE(ensure_default_config(context_, false));
  // A row without a file must set `rewritten`, since otherwise this would read an absent value.
  EXPECT_EQ(file(), GetParam().rewritten ? default_file() : *GetParam().before);
}

// Empty means zero bytes. Two blanks or broken JSON are left as they are, so a file the user
// damaged is not replaced by defaults.
INSTANTIATE_TEST_SUITE_P(Cases, EnsureDefaultTest,
                         ::testing::Values(EnsureCase{"missing", std::nullopt, true},
                                           EnsureCase{"empty", "", true},
                                           EnsureCase{"two_blanks", "  ", false},
                                           EnsureCase{"invalid_json", "{oops", false},
                                           EnsureCase{"valid", kValid, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsStoreTest, EnsureFailsOnTextThatIsNotUtf8AndWritesNothing) {
  test::write_all(config_json_path(context_), "\xFF");
  const auto outcome = ensure_default_config(context_, false);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(file(), "\xFF");
}

// Unlike the reading errors above, a write failure carries a prefix before the system's text.
TEST_F(SettingsStoreTest, WriteFailsWithPrefixWhenDirectoryIsMissing) {
  std::filesystem::remove_all(context_.data_dir + "/config");
  const auto outcome = write_config(context_, default_config(context_));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "写入配置失败: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zun
