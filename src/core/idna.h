#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zun {

// RFC 3492 Punycode of a sequence of code points; nullopt when it would overflow.
std::optional<std::string> punycode_encode(std::u32string_view code_points);

// The ASCII form of a host name as lookups send it: letters in lower case, and each label that is
// not ASCII written as "xn--" and its Punycode ("bücher.example" -> "xn--bcher-kva.example").
// Nullopt for a name that is no valid international name: bytes that are not UTF-8, a character
// that is neither a letter, a mark nor a digit in a label that is not ASCII, a label that starts
// or ends with '-', an empty label, a label longer than 63 characters or a name longer than 253
// in its ASCII form.
std::optional<std::string> idna_to_ascii(std::string_view name);

// Whether the text has a byte outside ASCII.
bool has_non_ascii(std::string_view text);

}  // namespace zun
