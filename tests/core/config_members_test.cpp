#include <set>
#include <vector>

#include "config_members.h"
#include "settings_store.h"
#include "temp_home.h"

namespace zun {
namespace {

// config.json as the first release writes it, with the user's own choices.
const Config kFirstRelease{ThemeConfig{"en-US", "dark", "#43e97b"},
                           AdvancedConfig{true, "/etc/hosts", "/home/ana/.zun", "yaml", false, ""}};

class ConfigMembersTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
  }
};

TEST_F(ConfigMembersTest, FirstReleaseFileLoadsAndIsWrittenBackByteForByte) {
  const std::string text = test::fixture("config_release_1_0_0.json");
  test::write_all(config_json_path(context_), text);
  const auto config = read_config(context_);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(*config, kFirstRelease);
  EXPECT_EQ(get_config(context_).value().dump(), text);
  ASSERT_TRUE(write_config(context_, *config));
  EXPECT_EQ(test::read_all(config_json_path(context_)), text);
}

// Rows of a later release: today's rows, with the members and groups named here added since the
// first release (optional, with fixed defaults).
struct LaterRelease {
  std::vector<SettingGroup> groups{std::begin(kConfigGroups), std::end(kConfigGroups)};
  std::vector<SettingMember> members{std::begin(kConfigMembers), std::end(kConfigMembers)};

  LaterRelease(std::set<std::string_view> new_groups, std::set<std::string_view> new_members) {
    for (auto& group : groups) {
      if (new_groups.contains(group.name)) group.presence = Presence::Optional;
    }
    for (auto& row : members) {
      if (!new_members.contains(row.key) && !new_groups.contains(row.group())) continue;
      row.presence = Presence::Optional;
      if (row.fallback.is_computed()) row.fallback = "later";
    }
  }
  Result<Config> decode(std::string_view text) const {
    return decode_config_text(text, true, groups, members);
  }
};

// The text without its last two closing braces (the advanced group's and the record's).
std::string without_last_brace(const std::string& text) {
  return text.substr(0, text.rfind("}}"));
}

std::string without(std::string text, const std::string& part) {
  text.erase(text.find(part), part.size());
  return text;
}

TEST(LaterReleaseTest, MembersAddedLaterTakeTheirDefaultWhenAbsent) {
  const std::string today = test::fixture("config_release_1_0_0.json");
  const LaterRelease later({}, {"advanced.exportType", "theme.themeColor"});
  const std::string older =
      without(without(today, R"(,"exportType":"yaml")"), R"(,"themeColor":"#43e97b")");

  // Today's file: every member as written.
  EXPECT_EQ(later.decode(today).value(), kFirstRelease);
  // A file without the newer members: they take their defaults, the rest stays.
  Config expected = kFirstRelease;
  expected.advanced.exportType = "default";
  expected.theme.themeColor = "#667eea";
  const auto decoded = later.decode(older);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, expected);
  // Today's rows require them, with the first release's message.
  EXPECT_EQ(decode_config_text(older, false).error(), "missing field `themeColor`");
}

TEST(LaterReleaseTest, GroupAddedLaterTakesItsDefaultsWhenAbsent) {
  const LaterRelease later({"advanced"}, {});
  const auto decoded =
      later.decode(R"({"theme":{"language":"en-US","theme":"dark","themeColor":"#43e97b"}})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->theme, kFirstRelease.theme);
  EXPECT_EQ(decoded->advanced, (AdvancedConfig{false, "later", "later", "default", false, ""}));
  EXPECT_EQ(decode_config_text(R"({"theme":{"language":"a","theme":"b","themeColor":"c"}})", false)
                .error(),
            "missing field `advanced`");
}

TEST(LaterReleaseTest, OptionalMembersKeepTheOtherRules) {
  const LaterRelease later({}, {"advanced.removeDuplicates"});
  const auto advanced = [](const std::string& body) {
    return R"({"theme":{"language":"a","theme":"b","themeColor":"c"},"advanced":{)" + body + "}}";
  };
  EXPECT_EQ(later
                .decode(advanced(R"("removeDuplicates":"true","hostPath":"","dataPath":"",)"
                                 R"("exportType":"")"))
                .error(),
            "invalid type: string \"true\", expected a boolean at line 1 column 92");
  EXPECT_EQ(later.decode(advanced(R"("removeDuplicates":true,"removeDuplicates":true)")).error(),
            "duplicate field `removeDuplicates` at line 1 column 110");
  EXPECT_EQ(later.decode(advanced(R"("exportType":"")")).error(),
            "missing field `hostPath` at line 1 column 83");
}

// A member added since the first release stays out of the file while it holds its default, so
// the file of a user who never changed it keeps its bytes; once changed it is written and read
// back.
TEST_F(ConfigMembersTest, MembersAddedLaterAreWrittenOnlyOnceChanged) {
  const std::string text = test::fixture("config_release_1_0_0.json");
  Config config = kFirstRelease;
  ASSERT_TRUE(write_config(context_, config));
  EXPECT_EQ(test::read_all(config_json_path(context_)), text);

  for (const auto& row : kConfigMembers) {
    if (row.presence != Presence::Optional) continue;
    SCOPED_TRACE(std::string(row.key));
    Config changed = kFirstRelease;
    const SettingValue other = row.kind == SettingKind::Boolean
                                   ? SettingValue(!std::get<bool>(row.fallback.value()))
                                   : SettingValue(std::string("changed"));
    ASSERT_TRUE(row.set(changed, other));
    ASSERT_TRUE(write_config(context_, changed));
    const std::string written = test::read_all(config_json_path(context_));
    EXPECT_NE(written.find("\"" + std::string(row.name()) + "\":"), std::string::npos);
    EXPECT_EQ(read_config(context_).value(), changed);
    // Back at its default, it leaves the file again.
    ASSERT_TRUE(write_config(context_, kFirstRelease));
    EXPECT_EQ(test::read_all(config_json_path(context_)), text);
  }
}

// A member added since the first release stays out of the file and the answers while it holds its
// default, so a user who never sets it sees the same bytes; once set it is written and read back.
TEST_F(ConfigMembersTest, OptionalMemberAtItsDefaultIsLeftOut) {
  const std::string text = test::fixture("config_release_1_0_0.json");
  Config config = kFirstRelease;
  EXPECT_EQ(config_to_json(config).dump(), text);
  config.advanced.afterWriteCommand = "resolvectl flush-caches";
  ASSERT_TRUE(write_config(context_, config));
  const std::string written = test::read_all(config_json_path(context_));
  EXPECT_EQ(written,
            without_last_brace(text) + R"(,"afterWriteCommand":"resolvectl flush-caches"}})");
  EXPECT_EQ(read_config(context_).value(), config);
  config.advanced.afterWriteCommand.clear();
  ASSERT_TRUE(write_config(context_, config));
  EXPECT_EQ(test::read_all(config_json_path(context_)), text);
}

TEST(ConfigMembersKeyTest, EveryMemberIsReachedByItsKey) {
  std::set<std::string_view> keys;
  Config config;
  for (const auto& row : kConfigMembers) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_EQ(find_config_member(row.key), &row);
    const SettingValue value = row.kind == SettingKind::Boolean
                                   ? SettingValue(true)
                                   : SettingValue(std::string(row.key) + " value");
    ASSERT_TRUE(row.set(config, value)) << row.key;
    EXPECT_EQ(row.get(config), value) << row.key;
    // The other kind is refused and changes nothing.
    const SettingValue other =
        row.kind == SettingKind::Boolean ? SettingValue(std::string("true")) : SettingValue(false);
    EXPECT_FALSE(row.set(config, other)) << row.key;
    EXPECT_EQ(row.get(config), value) << row.key;
  }
  // Each key reached its own member: the record holds every value at its place in the file.
  EXPECT_EQ(config_to_json(config).dump(),
            R"({"theme":{"language":"theme.language value","theme":"theme.theme value",)"
            R"("themeColor":"theme.themeColor value"},"advanced":{"removeDuplicates":true,)"
            R"("hostPath":"advanced.hostPath value","dataPath":"advanced.dataPath value",)"
            R"("exportType":"advanced.exportType value","keepRunningInTray":true,)"
            R"("afterWriteCommand":"advanced.afterWriteCommand value",)"
            R"("writeScope":"advanced.writeScope value",)"
            R"("elevation":"advanced.elevation value"}})");
  EXPECT_EQ(find_config_member("theme.nothing"), nullptr);
  EXPECT_EQ(find_config_member("language"), nullptr);
}

}  // namespace
}  // namespace zun
