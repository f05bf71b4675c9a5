#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace zun {

// Generic JSON values keep their object members sorted by name in byte order.
using Json = nlohmann::json;
// Records whose members keep their declared order (the settings, command answers).
using OrderedJson = nlohmann::ordered_json;

// A number whose text the writer would not give back as it was read (more digits than a double
// holds, an exponent, "-0") is kept as that text, in a binary value of this subtype, and written
// back as it was. The program's own numbers are never of this kind.
inline constexpr std::uint64_t kNumberTextSubtype = 0x4E;

// The text of a number kept as it was read, or nothing for any other value.
template <class J>
std::optional<std::string_view> number_text(const J& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kNumberTextSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The value of a number, whether kept as its text or not; nothing for any other value.
std::optional<double> number_value(const Json& value);

// The number as the library's own reader takes its text: what a number kept as its text stood
// for before such numbers were kept (a double for 123456789012345678901234567890, 0 for "-0").
Json library_number(std::string_view text);

// The exact JSON layouts the program writes: two-space pretty form or compact form, minimal
// escapes, non-ASCII text as plain UTF-8, no final line break. Errors carry the writer's message.
Result<std::string> to_pretty_json(const Json& value);
Result<std::string> to_compact_json(const Json& value);
Result<std::string> to_compact_json(const OrderedJson& value);
// The text to_pretty_json answers, handed to `out` a piece at a time (some 128 KiB each) as it
// is written, so that it never stands whole in memory; stops at the first piece that `out` refuses
// (answers false). Answers the writer's message, or an empty text when the whole text went out or
// `out` stopped it.
std::string write_pretty_json(const Json& value, const std::function<bool(std::string_view)>& out);

// The reader's limit on nested arrays and objects, and the text of its refusal.
inline constexpr int kMaxJsonDepth = 1000;
inline constexpr const char* kNestingTooDeepText = "nesting deeper than 1000 levels";

// The depth of nested arrays and objects in a value (a scalar is 0), counted without recursion.
int json_depth(const OrderedJson& value);

// Parses JSON text; the error names the line and column of the fault.
Result<Json> parse_json(std::string_view text);
// The same for `text`, a part of `owner` that the caller gives up: past some tens of megabytes the
// pages of `owner` already read are handed back to the system as the parse goes on, so that the
// text and the value it makes never stand whole in memory together. `owner` is left with zeroed
// pages, to be destroyed unread. Errors are parse_json's.
Result<Json> parse_json_consuming(std::string& owner, std::string_view text);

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
