#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.h"

namespace zun {

// Generic JSON values keep their object members sorted by name in byte order.
using Json = nlohmann::json;
// Records whose members keep their declared order (the settings, command answers).
using OrderedJson = nlohmann::ordered_json;

// The exact JSON layouts the program writes: two-space pretty form or compact form, minimal
// escapes, non-ASCII text as plain UTF-8, no final line break. Errors carry the writer's message.
Result<std::string> to_pretty_json(const Json& value);
Result<std::string> to_compact_json(const Json& value);
Result<std::string> to_compact_json(const OrderedJson& value);

// The reader's limit on nested arrays and objects, and the text of its refusal.
inline constexpr int kMaxJsonDepth = 1000;
inline constexpr const char* kNestingTooDeepText = "nesting deeper than 1000 levels";

// The depth of nested arrays and objects in a value (a scalar is 0), counted without recursion.
int json_depth(const OrderedJson& value);

// Parses JSON text; the error names the line and column of the fault.
Result<Json> parse_json(std::string_view text);

// The same value as a record (members in name order, as the generic value keeps them); texts are
// moved, not copied, so a whole block list changes hands for free.
OrderedJson into_ordered_json(Json&& value);

// The character a one-letter JSON escape stands for ('n' for a line feed, '"', '\\', '/', 'b',
// 'f', 'r', 't'), or 0 when the letter is none of them.
char unescape_json_letter(char letter);

// The letter of the one-letter escape for a character ('n' for a line feed, 'b', 't', 'f', 'r',
// '"', '\\'), or 0 when it has none. YAML's double-quoted style knows the same escapes.
char json_escape_letter(char c);

// A library message without its "[json.exception.xxx.nnn] " tag.
std::string json_message(const std::exception& error);

}  // namespace zun
