/*
 * Answers questions from the rows of kConfigMembers: a member's default, the rows of a group, the
 * row of a key.
 */
#include "config_members.h"

namespace zun {

SettingValue SettingDefault::value() const {
  // A computed default holds neither flag nor text, so without a context it yields the empty
  // string.
  if (is_flag_) return flag_;
  return std::string(text_ == nullptr ? "" : text_);
}

SettingValue SettingDefault::value(const Context& context) const {
  if (computed_ != nullptr) return computed_(context);
  return value();
}

std::string default_host_path(const Context&) {
  return get_system_hosts_path();
}

std::string default_data_path(const Context& context) {
  return context.data_dir;
}

std::span<const SettingMember> config_group_members(std::string_view group) {
  const std::span<const SettingMember> all(kConfigMembers);
  // The rows of a group are adjacent.
  const auto first =
      std::ranges::find_if(all, [&](const auto& row) { return row.group() == group; });
  // For "theme" this stops at "advanced.removeDuplicates", giving three rows; for an unknown group
  // both ends are all.end() and the span is empty.
  const auto last =
      std::find_if(first, all.end(), [&](const auto& row) { return row.group() != group; });
  return {first, last};
}

const SettingMember* find_config_member(std::string_view key) {
  const auto it = std::ranges::find(kConfigMembers, key, &SettingMember::key);
  return it == std::end(kConfigMembers) ? nullptr : &*it;
}

}  // namespace zun
