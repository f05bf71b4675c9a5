#pragma once

#include <string_view>

namespace zun {

// True for every character with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// The text without Unicode white space at either end. Used wherever the program trims: stored
// texts, duplicate-line keys, the saved password and the comparison of hosts texts.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace zun
