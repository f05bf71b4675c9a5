/*
 * Exercises saving, loading and checking the JSON entry list on disk, with each test in a
 * temporary home of its own. The fixture lays out the directories; tests then either put raw bytes
 * in the store file and read them through get_data_json or check_data_json, or call save_data_json
 * and compare what lands on disk. Loading answers "[]" for a store that is not UTF-8, whereas
 * checking reports that same store as an error.
 */
#include <filesystem>
#include <optional>

#include "backups.h"
#include "entry_store.h"
#include "temp_home.h"
#include "utf8.h"

namespace zun {
namespace {

class EntryStoreTest : public test::TempHome {
 protected:
  // The base goes first, so that the layout is made inside the home it sets up.
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
  }
  void store(const std::string& bytes) const { test::write_all(data_json_path(context_), bytes); }
};

TEST_F(EntryStoreTest, SavesSortedPrettyLayoutByteForByte) {
  // Members arrive in the interface's order; the file lists them sorted, with minimal escapes.
  Json entries = Json::array();
  Json first = Json::object();
  first["id"] = "6f1c2c1e-8d7b-4a4e-9a51-0d0e7f3b2a10";
  first["name"] = "开发";
  first["content"] = "127.0.0.1\tlocal\r\n# 注释\x01\\\"";
  first["status"] = "on";
  entries.push_back(first);
  // Sorting is by byte value, so "Zeta" (0x5A) comes before "extra" (0x65), and it reaches nested
  // objects too: b, a is stored as a, b.
  entries.push_back(Json::parse(R"({"id":7,"extra":{"b":{},"a":[]},"Zeta":1})"));
  ASSERT_TRUE(save_data_json(context_, entries));
  EXPECT_EQ(test::read_all(data_json_path(context_)), test::fixture("data_store.json"));

  // Loading turns the indented file back into one compact line. The two raw literals below join in
  // the middle of the id without a gap.
  const auto compact = get_data_json(context_);
  ASSERT_TRUE(compact);
  EXPECT_EQ(
      *compact,
      R"([{"content":"127.0.0.1\tlocal\r\n# 注释\u0001\\\"","id":"6f1c2c1e-8d7b-4a4e-9a51-)"
      R"(0d0e7f3b2a10","name":"开发","status":"on"},{"Zeta":1,"extra":{"a":[],"b":{}},"id":7}])");
}

TEST_F(EntryStoreTest, EmptyListIsTwoCharacters) {
  ASSERT_TRUE(save_data_json(context_, Json::array()));
  EXPECT_EQ(test::read_all(data_json_path(context_)), "[]");
}

struct LoadCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  std::string expected;             // get_data_json's text, or the start of its error
  bool fails;
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LoadTest : public EntryStoreTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, GetDataJson) {
  // An empty string still creates a file; only nullopt leaves the store missing.
  if (GetParam().file) store(*GetParam().file);
  const auto text = get_data_json(context_);
  if (GetParam().fails) {
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().starts_with(GetParam().expected)) << text.error();
    EXPECT_NE(text.error().find("line 1"), std::string::npos) << text.error();
    // The window receives it as a JSON string.
    EXPECT_TRUE(is_valid_utf8(text.error())) << text.error();
  } else {
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(LoadCase{"missing", std::nullopt, "[]", false},
                      LoadCase{"empty", "", "[]", false},
                      LoadCase{"blank", " \n\t\r\n\xE3\x80\x80", "[]", false},
                      LoadCase{"not_utf8", "[\"\xFF\"]", "[]", false},
                      LoadCase{"object", "{}", "{}", false},
                      LoadCase{"number", " 42 ", "42", false},
                      LoadCase{"byte_order_mark", "\xEF\xBB\xBF[]", "解析JSON失败: ", true},
                      LoadCase{"broken", "[{\"id\":}]", "解析JSON失败: ", true},
                      // Not white space, so not trimmed.
                      LoadCase{"zero_width_space", "\xE2\x80\x8B[]",
                               "解析JSON失败: parse error at line 1, column 1: unexpected "
                               "character '\xE2\x80\x8B' (U+200B)",
                               true}),
    [](const auto& row) { return std::string(row.param.name); });

// Saving does not create the directory again: it fails with the system's text, followed by the
// path.
TEST_F(EntryStoreTest, SaveFailsWithSystemTextWhenDirectoryIsMissing) {
  std::filesystem::remove_all(context_.data_dir + "/data");
  const auto saved = save_data_json(context_, Json::array());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "No such file or directory (os error 2) - 路径: " + data_json_path(context_));
}

// What a user is told of a store the list cannot be read from, and where it lies.
TEST_F(EntryStoreTest, CheckNamesAStoreThatCannotBeReadAndWhere) {
  const std::string path = data_json_path(context_);
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file
    std::string error;                // empty: the store reads as a list
    bool backup;
  };
  // Only the store that is not UTF-8 comes with a backup directory; the other two unreadable ones
  // report just path and error.
  const Case cases[] = {
      {"missing", std::nullopt, "", false},
      {"blank", " \n", "", false},
      {"a list", R"([{"id":"a"}])", "", false},
      {"not UTF-8", "[\"\xFF\"]", kInvalidUtf8Message, true},
      {"not JSON", "[", "解析JSON失败: ", false},
      {"not a list", "{}", kNotAnArrayText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one home, so the file of the row before must go, or "missing" would find one.
    // Removing an absent file is no error.
    std::filesystem::remove(path);
    if (c.text) test::write_all(path, *c.text);
    // The call succeeds even for an unreadable store: the trouble is told in the report, and a
    // null report means there is none.
    const auto report = check_data_json(context_);
    ASSERT_TRUE(report) << report.error();
    if (c.error.empty()) {
      EXPECT_TRUE(report->is_null()) << report->dump();
      continue;
    }
    EXPECT_EQ((*report)["path"], path);
    EXPECT_TRUE((*report)["error"].get<std::string>().starts_with(c.error)) << report->dump();
    EXPECT_EQ(report->contains("backup"), c.backup);
    if (c.backup) {
      EXPECT_EQ((*report)["backup"], backup_dir_path(context_));
    }
  }
}

// The byte 0xFF never occurs in UTF-8, so the entries cannot be turned into text, and the failed
// save leaves no file behind.
TEST_F(EntryStoreTest, SaveFailsWithWriterMessageForTextThatIsNotUtf8) {
  Json entries = Json::array({Json::object({{"content", "\xFF"}})});
  const auto saved = save_data_json(context_, entries);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("序列化JSON失败: ")) << saved.error();
  EXPECT_FALSE(test::exists(data_json_path(context_)));
}

}  // namespace
}  // namespace zun

namespace zun {
namespace {

TEST_F(EntryStoreTest, LinkedStoreStaysLinked) {
  const std::string elsewhere = home_ + "/dotfiles-data.json";
  test::write_all(elsewhere, "[]");
  std::filesystem::create_symlink(elsewhere, data_json_path(context_));
  // Saving has to write through the link. Putting a new file in its place would leave the target
  // at "[]" and fail both checks below.
  ASSERT_TRUE(save_data_json(context_, Json::array({1})));
  EXPECT_TRUE(std::filesystem::is_symlink(data_json_path(context_)));
  EXPECT_EQ(test::read_all(elsewhere), "[\n  1\n]");
}

}  // namespace
}  // namespace zun
