#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "data_dir.h"

namespace zun {

// ---- the record ----
// Each member below has one row in kConfigMembers further down; the decoder, the writer of
// config.json, the defaults and the export report all work from those rows.

struct ThemeConfig {
  std::string language;
  std::string theme;
  std::string themeColor;
  bool operator==(const ThemeConfig&) const = default;
};

struct AdvancedConfig {
  bool removeDuplicates = false;
  std::string hostPath;
  std::string dataPath;
  std::string exportType;
  // Closing the window leaves the program running in the system tray, where there is one.
  bool keepRunningInTray = false;
  // A shell command run after each successful write of the system hosts file; empty: none.
  std::string afterWriteCommand;
  // What a write of the system hosts file replaces: "file", the whole file, or "block", only the
  // lines of ZUN's own block (see managed_block.h).
  std::string writeScope = "file";
  // How a write of the system hosts file that the system refused gets its rights: "auto" (polkit
  // where its action is installed, otherwise sudo), "polkit" or "sudo".
  std::string elevation = "auto";
  bool operator==(const AdvancedConfig&) const = default;
};

// The user's settings, kept whole in config/config.json in declaration order.
struct Config {
  ThemeConfig theme;
  AdvancedConfig advanced;
  bool operator==(const Config&) const = default;
};

// ---- the description ----

enum class SettingKind { Text, Boolean };
// A member's value, whatever its kind: the text of a Text member, the flag of a Boolean one.
using SettingValue = std::variant<std::string, bool>;

// Whether a config.json without the member is refused. The first release's members are all
// required, with fixed messages; every member added since is optional and takes its default when
// absent, so a file written by an earlier release keeps loading, and is written only once it
// differs from that default.
enum class Presence { Required, Optional };

// A member's default: a fixed text or flag, or a value computed at each call from the context
// (the paths). Only a required member may have a computed default: an absent optional member is
// filled while decoding, where there is no context.
struct SettingDefault {
  constexpr SettingDefault(const char* text) : text_(text) {}
  constexpr SettingDefault(bool flag) : flag_(flag), is_flag_(true) {}
  constexpr SettingDefault(std::string (*computed)(const Context&)) : computed_(computed) {}

  constexpr bool is_computed() const { return computed_ != nullptr; }
  constexpr bool is_flag() const { return is_flag_; }
  // The fixed value; the computed one with a context.
  SettingValue value() const;
  SettingValue value(const Context& context) const;

 private:
  const char* text_ = nullptr;
  bool flag_ = false;
  bool is_flag_ = false;
  std::string (*computed_)(const Context&) = nullptr;
};

// The computed defaults: the operating system's hosts path and the data directory's path.
std::string default_host_path(const Context& context);
std::string default_data_path(const Context& context);

// A group of Config (a member of the top-level object) and how it appears in errors and reports.
struct SettingGroup {
  std::string_view name;         // the member of config.json, e.g. "theme"
  std::string_view type_name;    // named by the reader's type errors, e.g. "struct ThemeConfig"
  std::string_view report_line;  // the heading of its block in the export report
  Presence presence;
};

// One member of Config.
struct SettingMember {
  std::string_view key;  // stable: the group's name, a dot and the member's name
  SettingKind kind;
  Presence presence;
  SettingDefault fallback;
  std::string_view report_label;  // the export report's line is this label and the value
  SettingValue (*get)(const Config&);
  // False, leaving the record as it was, when the value is of the other kind.
  bool (*set)(Config&, const SettingValue&);

  constexpr std::string_view group() const { return key.substr(0, key.find('.')); }
  constexpr std::string_view name() const { return key.substr(key.find('.') + 1); }
};

namespace config_detail {

template <auto Group, auto Member>
SettingValue get_member(const Config& config) {
  return SettingValue(config.*Group.*Member);
}

template <auto Group, auto Member>
bool set_member(Config& config, const SettingValue& value) {
  using T = std::remove_cvref_t<decltype(config.*Group.*Member)>;
  const T* typed = std::get_if<T>(&value);
  if (typed == nullptr) return false;
  config.*Group.*Member = *typed;
  return true;
}

// Describes the member Member of the group Group of Config; its kind follows its C++ type.
template <auto Group, auto Member>
constexpr SettingMember member(std::string_view key, Presence presence, SettingDefault fallback,
                               std::string_view report_label) {
  using T = std::remove_cvref_t<decltype(std::declval<Config&>().*Group.*Member)>;
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool>,
                "a setting is a text or a flag");
  return {key,
          std::is_same_v<T, bool> ? SettingKind::Boolean : SettingKind::Text,
          presence,
          fallback,
          report_label,
          &get_member<Group, Member>,
          &set_member<Group, Member>};
}

}  // namespace config_detail

// The groups of Config in declaration order.
inline constexpr SettingGroup kConfigGroups[] = {
    {"theme", "struct ThemeConfig", "[主题配置]", Presence::Required},
    {"advanced", "struct AdvancedConfig", "[高级配置]", Presence::Required},
};

// The members of Config, group by group in declaration order: config.json is written in this
// order, and the export report lists them in it.
inline constexpr SettingMember kConfigMembers[] = {
    config_detail::member<&Config::theme, &ThemeConfig::language>(  //
        "theme.language", Presence::Required, "zh-CN", "  语言: "),
    config_detail::member<&Config::theme, &ThemeConfig::theme>(  //
        "theme.theme", Presence::Required, "system", "  主题: "),
    config_detail::member<&Config::theme, &ThemeConfig::themeColor>(  //
        "theme.themeColor", Presence::Required, "#667eea", "  主题颜色: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::removeDuplicates>(
        "advanced.removeDuplicates", Presence::Required, false, "  移除重复项: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::hostPath>(
        "advanced.hostPath", Presence::Required, &default_host_path, "  主机路径: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::dataPath>(
        "advanced.dataPath", Presence::Required, &default_data_path, "  数据路径: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::exportType>(
        "advanced.exportType", Presence::Required, "default", "  导出类型: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::keepRunningInTray>(
        "advanced.keepRunningInTray", Presence::Optional, false, "  保持在托盘中运行: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::afterWriteCommand>(
        "advanced.afterWriteCommand", Presence::Optional, "", "  写入后命令: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::writeScope>(
        "advanced.writeScope", Presence::Optional, "file", "  写入范围: "),
    config_detail::member<&Config::advanced, &AdvancedConfig::elevation>(
        "advanced.elevation", Presence::Optional, "auto", "  提权方式: "),
};

// The members of one group, in declaration order.
std::span<const SettingMember> config_group_members(std::string_view group);
// The member with this key, or null.
const SettingMember* find_config_member(std::string_view key);

// ---- checks that the description and the record agree ----

namespace config_detail {

struct AnyField {
  template <class T>
  operator T() const;
};

// The number of members of an aggregate, counted by how many values initialise it.
template <class T, class... Fields>
constexpr std::size_t field_count() {
  if constexpr (requires { T{Fields{}..., AnyField{}}; }) {
    return field_count<T, Fields..., AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

constexpr std::size_t rows_of(std::string_view group) {
  return static_cast<std::size_t>(std::ranges::count_if(
      kConfigMembers, [&](const SettingMember& row) { return row.group() == group; }));
}

constexpr bool rows_are_grouped_in_order() {
  std::size_t group = 0;
  for (const auto& row : kConfigMembers) {
    while (group < std::size(kConfigGroups) && kConfigGroups[group].name != row.group()) ++group;
    if (group == std::size(kConfigGroups)) return false;
  }
  return true;
}

constexpr bool group_is_optional(std::string_view group) {
  return std::ranges::any_of(kConfigGroups, [&](const SettingGroup& g) {
    return g.name == group && g.presence == Presence::Optional;
  });
}

// A member that may be absent takes a fixed default; so does every member of a group that may be.
constexpr bool optional_defaults_are_fixed() {
  return std::ranges::none_of(kConfigMembers, [](const SettingMember& row) {
    const bool may_be_absent = row.presence == Presence::Optional || group_is_optional(row.group());
    return may_be_absent && (row.presence == Presence::Required || row.fallback.is_computed());
  });
}

constexpr bool defaults_match_kinds() {
  return std::ranges::all_of(kConfigMembers, [](const SettingMember& row) {
    return row.fallback.is_flag() == (row.kind == SettingKind::Boolean);
  });
}

}  // namespace config_detail

static_assert(config_detail::field_count<Config>() == std::size(kConfigGroups),
              "every group of Config has a row in kConfigGroups");
static_assert(config_detail::field_count<ThemeConfig>() == config_detail::rows_of("theme"),
              "every member of ThemeConfig has a row in kConfigMembers");
static_assert(config_detail::field_count<AdvancedConfig>() == config_detail::rows_of("advanced"),
              "every member of AdvancedConfig has a row in kConfigMembers");
static_assert(config_detail::rows_are_grouped_in_order(),
              "kConfigMembers lists known groups, group by group in the order of kConfigGroups");
static_assert(config_detail::optional_defaults_are_fixed(),
              "a member that may be absent is optional and has a fixed default");
static_assert(config_detail::defaults_match_kinds(), "a default is of its member's kind");

}  // namespace zun
