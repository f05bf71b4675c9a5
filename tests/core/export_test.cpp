/*
 * Checks the export of settings and entries as a text report, JSON and YAML. ExportTest prepares a
 * home with the default configuration; build_export_record gathers that and the store into one
 * Json record, which export_text, to_pretty_json and to_yaml turn into text. export_config_data
 * covers the whole path from a format name to a written file. ReportTest hands small records
 * straight to export_text and needs no home, while the YAML test parses the output with yaml-cpp
 * and compares it with the value it came from.
 */
#include <yaml-cpp/yaml.h>

#include <regex>

#include "entry_store.h"
#include "export.h"
#include "settings_store.h"
#include "temp_home.h"

namespace zun {
namespace {

using namespace std::chrono;

// In a raw literal \r\n stays an escape for the JSON parser to decode. The content mixes a CR LF
// ending with a plain LF one.
const char* kEntry = R"([{"id":"0f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f60","name":"开发",)"
                     R"("content":"127.0.0.1 dev.local\r\n::1 dev.local\n","status":"on"}])";

class ExportTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    // A fatal failure here keeps the test body from running, so no test goes on without a
    // configuration.
    ASSERT_TRUE(ensure_default_config(context_, true));
    // The fixtures name the Linux hosts path, as the defaults do here.
    ASSERT_EQ(default_config(context_).advanced.hostPath, "/etc/hosts");
  }
  Json record() const {
    // The fixed time keeps the output the same on every run, as comparison with a fixture needs.
    return build_export_record(context_, system_clock::time_point(1700000000s)).value();
  }
  std::string expected(const char* name) const {
    std::string text = test::fixture(name);
    // The 10 is the length of "@DATA_DIR@". Just the first occurrence is replaced, and a fixture
    // without it makes replace throw std::out_of_range, since find then returns npos.
    text.replace(text.find("@DATA_DIR@"), 10, context_.data_dir);
    return text;
  }
  std::string out_ = "";
};

TEST_F(ExportTest, ReportOfDefaultsAndOneEntry) {
  test::write_all(data_json_path(context_), kEntry);
  const std::string report = export_text(record());
  EXPECT_EQ(report, expected("export_report.txt"));
  // Counted apart from the fixture, so a fixture changed together with the code must still have 29
  // line feeds.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 29);
}

TEST_F(ExportTest, JsonFormIsSortedPretty) {
  test::write_all(data_json_path(context_), kEntry);
  EXPECT_EQ(to_pretty_json(record()).value(), expected("export.json"));
}

struct ReportCase {
  const char* name;
  const char* data;
  std::string host_section;  // what stands between the settings and the closing line
  friend void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, HostSection) {
  // With no settings in the record, the host section follows the head directly.
  Json record = Json::object({{"version", "1.0.0"}, {"exportTime", "1"}});
  record["data"] = Json::parse(GetParam().data);
  const std::string head = "=== ZUN 配置和数据导出 ===\n版本: 1.0.0\n导出时间: 1\n\n";
  EXPECT_EQ(export_text(record), head + GetParam().host_section + "=== 导出结束 ===\n");
}

// Data that is not an array drops the whole section, while an empty list keeps it with a count of
// 0. An absent member has no line, but one of the wrong type, such as the id 5, shows as 未知.
// Content is split at LF, and a CR before it is dropped: "a\r\nb\n" gives the lines a and b, with
// no empty third. A CR elsewhere stays, and an empty middle line still gets its four spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(
        ReportCase{"empty_list", "[]", "=== Host 配置数据 ===\n共 0 个配置项\n\n"},
        ReportCase{"not_an_array", "{\"a\":1}", ""},
        ReportCase{"empty_content", R"([{"content":""}])",
                   "=== Host 配置数据 ===\n共 1 个配置项\n\n[配置项 1]\n  内容:\n\n"},
        ReportCase{"cr_lf_lines", R"([{"content":"a\r\nb\n"}])",
                   "=== Host 配置数据 ===\n共 1 个配置项\n\n[配置项 1]\n  内容:\n    a\n    b\n\n"},
        ReportCase{"empty_middle_line_and_lone_cr", R"([{"content":"a\n\nb\rc"}])",
                   "=== Host 配置数据 ===\n共 1 个配置项\n\n[配置项 1]\n  内容:\n    a\n    \n"
                   "    b\rc\n\n"},
        ReportCase{
            "missing_and_odd_members", R"([{"id":5,"name":"n"}])",
            "=== Host 配置数据 ===\n共 1 个配置项\n\n[配置项 1]\n  ID: 未知\n  名称: n\n\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExportTimeTest, BeforeTheEpochIsUnknown) {
  EXPECT_EQ(export_time_text(system_clock::time_point(-5s)), "unknown");
  // The epoch itself is the first time that counts as known.
  EXPECT_EQ(export_time_text(system_clock::time_point(0s)), "0");
  // Beyond what nanoseconds since the epoch can hold (about 1677 to 2262).
  EXPECT_EQ(export_time_text(sys_seconds(-10'000'000'000s)), "unknown");
  // This is 10^19 nanoseconds, more than a signed 64-bit count can hold (about 9.22 * 10^18), so
  // the seconds must not pass through nanoseconds on the way.
  EXPECT_EQ(export_time_text(sys_seconds(10'000'000'000s)), "10000000000");
  EXPECT_EQ(export_time_text(sys_seconds::max()), "9223372036854775807");
  // A record with no members still gives a full head and closing line, with 未知 for both values.
  Json record = Json::object();
  EXPECT_EQ(export_text(record),
            "=== ZUN 配置和数据导出 ===\n版本: 未知\n导出时间: 未知\n\n=== 导出结束 ===\n");
}

// Reads YAML back with the YAML 1.2 core schema: plain scalars may be null, booleans or numbers,
// quoted and block scalars are strings.
Json from_yaml(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map: {
      Json out = Json::object();
      // Keys are taken as text and skip the scalar rules below, so a key such as "true" stays a
      // string.
      for (const auto& pair : node) out[pair.first.as<std::string>()] = from_yaml(pair.second);
      return out;
    }
    case YAML::NodeType::Sequence: {
      Json out = Json::array();
      for (const auto& element : node) out.push_back(from_yaml(element));
      return out;
    }
    case YAML::NodeType::Null:
      return nullptr;
    default:
      break;
  }
  const std::string text = node.as<std::string>();
  // yaml-cpp gives quoted and block scalars the tag "!". This has to come before the patterns: a
  // quoted "1.0" must stay a string, while a plain 1.0 becomes a number.
  if (node.Tag() == "!") return text;
  // The last alternative is empty, so a plain scalar without text is null as well.
  if (std::regex_match(text, std::regex("null|Null|NULL|~|"))) return nullptr;
  if (std::regex_match(text, std::regex("true|True|TRUE"))) return true;
  if (std::regex_match(text, std::regex("false|False|FALSE"))) return false;
  // Tried before the next pattern, which also matches whole numbers and would turn -7 into a
  // floating-point value.
  if (std::regex_match(text, std::regex("[-+]?[0-9]+"))) return std::stoll(text);
  if (std::regex_match(text,
                       std::regex(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)"))) {
    return std::stod(text);
  }
  // The core schema reads these forms as numbers, so a text like "0x10" written without quotes
  // would change its type. The marker differs from the original text, so the comparison fails and
  // shows the cause.
  if (std::regex_match(
          text, std::regex("0x[0-9a-fA-F]+|0o[0-7]+|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"))) {
    return "<plain scalar that is not a string: " + text + ">";
  }
  // Plain on, off, yes and no end up here, as the core schema has no such booleans.
  return text;
}

// The texts are ones a YAML writer can easily get wrong: words and digits that read as other
// types, leading indicator characters, outer spaces, CR LF, leading and trailing line feeds,
// Unicode line breaks and control characters.
TEST(YamlTest, TrickyTextsReadBackUnchanged) {
  const std::vector<std::string> texts = {"on",
                                          "off",
                                          "yes",
                                          "no",
                                          "Y",
                                          "true",
                                          "False",
                                          "null",
                                          "~",
                                          "",
                                          "1.0",
                                          "0x10",
                                          "0o17",
                                          "1e3",
                                          ".inf",
                                          "+1",
                                          "2001-12-14",
                                          " leading",
                                          "trailing ",
                                          "a: b",
                                          "a #c",
                                          "#667eea",
                                          "- x",
                                          "? q",
                                          "[x]",
                                          "{y}",
                                          "&a",
                                          "*b",
                                          "!t",
                                          "%p",
                                          "@at",
                                          "`bt`",
                                          "|",
                                          ">",
                                          "'q'",
                                          "\"dq\"",
                                          "C:\\Windows\\hosts",
                                          "中文 名称",
                                          "tab\there",
                                          "x\r\ny",
                                          "127.0.0.1 a\n::1 b",
                                          "ends with line feed\n",
                                          "ends with two\n\n",
                                          "\n\nleading blank lines",
                                          "  indented\nnext",
                                          "\n",
                                          "\n\n",
                                          "中文",
                                          "名称　",
                                          "été",
                                          "nel\xC2\x85",
                                          "ls\xE2\x80\xA8",
                                          "bom\xEF\xBB\xBF",
                                          "ctl\x01\x7F",
                                          "=",
                                          "a\n  b\n\n c  \n"};
  Json value = Json::object();
  Json list = Json::array();
  for (const auto& text : texts) {
    list.push_back(Json::object({{"content", text}, {"status", text}}));
    // Each text also serves as a key, apart from the empty one, which is filed under "empty". A
    // text equal to "list", "nested" or "numbers" would be overwritten below.
    value[text.empty() ? std::string("empty") : text] = text;
  }
  value["list"] = list;
  // Empty containers need {} and [] in the output, because a key with nothing after it reads back
  // as null.
  value["nested"] = Json::object({{"empty_map", Json::object()},
                                  {"empty_list", Json::array()},
                                  {"lists", Json::array({Json::array({1, 2}), Json::array()})}});
  value["numbers"] = Json::array({0, -7, 1.5, 1e300, 2.0, true, false, nullptr});
  const std::string yaml = to_yaml(value).value();
  const Json back = from_yaml(YAML::Load(yaml));
  EXPECT_EQ(back, value) << yaml;
}

TEST_F(ExportTest, WritesEachFormAndRefusesOthers) {
  test::write_all(data_json_path(context_), kEntry);
  const std::string path = home_ + "/export.out";
  for (const char* type : {"default", "json", "yaml"}) {
    test::write_all(path, "previous content that is longer than any export of this small record" +
                              std::string(10000, 'x'));
    ASSERT_TRUE(export_config_data(context_, path, type)) << type;
    const std::string text = test::read_all(path);
    // The old content starts with this word, so finding it would mean the export was added to the
    // file instead of replacing its text.
    EXPECT_EQ(text.find("previous"), std::string::npos) << type;
    EXPECT_NE(text.find("0f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f60"), std::string::npos) << type;
  }
  test::write_all(path, "keep");
  // Format names match exactly, including case. A refused one leaves an existing file as it was
  // and does not create a new one.
  EXPECT_EQ(export_config_data(context_, path, "yml").error(), "不支持的导出格式: yml");
  EXPECT_EQ(export_config_data(context_, path, "JSON").error(), "不支持的导出格式: JSON");
  EXPECT_EQ(test::read_all(path), "keep");
  EXPECT_FALSE(export_config_data(context_, home_ + "/new.txt", "text"));
  EXPECT_FALSE(test::exists(home_ + "/new.txt"));
}

TEST_F(ExportTest, ExportTimeComesFromTheContextsClock) {
  const std::pair<long long, const char*> cases[] = {{-10'000'000'000LL, "unknown"},
                                                     {-1, "unknown"},
                                                     {1'700'000'000, "1700000000"},
                                                     {10'000'000'000LL, "10000000000"}};
  const std::string path = home_ + "/export.json";
  for (const auto& [seconds, text] : cases) {
    // The clock stays in context_ after this round of the loop, so it holds its own copy of the
    // seconds.
    context_.clock = [seconds] { return sys_seconds(std::chrono::seconds(seconds)); };
    ASSERT_TRUE(export_config_data(context_, path, "json"));
    // The time is stored as a string, also when it is a number: 1700000000 is compared as
    // "1700000000".
    EXPECT_EQ(Json::parse(test::read_all(path))["exportTime"], text) << seconds;
  }
}

TEST_F(ExportTest, FailuresNameTheirCause) {
  EXPECT_EQ(export_config_data(context_, home_ + "/no/dir/x", "json").error(),
            "写入文件失败: No such file or directory (os error 2)");
  // Both the configuration and the format name are bad here, and the error is about the
  // configuration: it is read before the format is judged.
  test::write_all(config_json_path(context_), "{}");
  EXPECT_EQ(export_config_data(context_, home_ + "/x", "yml").error(),
            "missing field `theme` at line 1 column 2");
  EXPECT_FALSE(test::exists(home_ + "/x"));
}

}  // namespace
}  // namespace zun
