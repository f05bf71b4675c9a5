#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zun {

// A 64-bit digest of a text, to tell it from another without keeping it. Not for secrets.
std::uint64_t text_digest(std::string_view bytes);

// A text known by its size and digest only.
struct TextSummary {
  std::uint64_t size = 0;
  std::uint64_t digest = 0;

  static TextSummary of(std::string_view bytes) { return {bytes.size(), text_digest(bytes)}; }
  bool describes(std::string_view bytes) const {
    return size == bytes.size() && digest == text_digest(bytes);
  }
  bool operator==(const TextSummary&) const = default;
};

// The digest as 16 lower-case hexadecimal digits, and back (nullopt for any other text).
std::string digest_hex(std::uint64_t digest);
std::optional<std::uint64_t> parse_digest_hex(std::string_view hex);

}  // namespace zun
