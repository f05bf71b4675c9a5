#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config_members.h"
#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// The record as a JSON object with its members in declaration order. An optional member at its
// default is left out, so a user who never set it keeps the same file and answers.
OrderedJson config_to_json(const Config& config);

// Decodes a Config from JSON text: every required member present ("missing field `x`"), an
// optional one absent takes its default, none twice ("duplicate field `x`"), exact types, unknown
// members skipped. With `with_position` each message ends with " at line L column C".
Result<Config> decode_config_text(std::string_view text, bool with_position);
// The same by other rows than kConfigGroups and kConfigMembers (rows of the same record).
Result<Config> decode_config_text(std::string_view text, bool with_position,
                                  std::span<const SettingGroup> groups,
                                  std::span<const SettingMember> members);
// The same rules for a value that has already been parsed (a command argument).
Result<Config> decode_config_value(const OrderedJson& value);

Config default_config(const Context& context);
Result<Config> read_config(const Context& context);
// Replaces config.json in one step; writers run one at a time, across processes too (the config
// folder's lock).
Result<void> write_config(const Context& context, const Config& config);
// Writes the defaults when forced, or when config.json is missing or has length zero.
Result<void> ensure_default_config(const Context& context, bool force);

// Command bodies.
Result<OrderedJson> get_config(const Context& context);
Result<void> update_config(const Context& context, const Config& config);
Result<void> reset_config(const Context& context);

}  // namespace zun
