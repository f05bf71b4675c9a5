#pragma once

#include <string>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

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
  bool operator==(const AdvancedConfig&) const = default;
};

// The user's settings, kept whole in config/config.json in declaration order.
struct Config {
  ThemeConfig theme;
  AdvancedConfig advanced;
  bool operator==(const Config&) const = default;
};

// The record as a JSON object with its members in declaration order.
OrderedJson config_to_json(const Config& config);

// Decodes a Config from JSON text: every member required ("missing field `x`"), none twice
// ("duplicate field `x`"), exact types, unknown members skipped. With `with_position` each
// message ends with " at line L column C".
Result<Config> decode_config_text(std::string_view text, bool with_position);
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
