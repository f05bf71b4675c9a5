#pragma once

#include <string>
#include <string_view>

namespace zun {

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);
// Where the first malformed sequence starts, or npos when the bytes are valid UTF-8.
std::size_t first_invalid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// Decodes the character at `index`; returns its length in bytes, or 0 for a malformed sequence.
std::size_t decode_utf8_at(std::string_view text, std::size_t index, char32_t& code_point);

// The message given when bytes meant to be text are not UTF-8.
inline constexpr const char* kInvalidUtf8Message = "stream did not contain valid UTF-8";

}  // namespace zun
