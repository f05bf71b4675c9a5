/*
 * Turns a text into a 64-bit number and carries that number to and from hexadecimal, so that
 * parse_digest_hex returns the very value digest_hex was given.
 */
#include "text_digest.h"

#include <cstdio>
#include <cstring>

namespace zun {

// Eight bytes at a time through a multiply and shift, the rest and the length last, then a final
// mix.
std::uint64_t text_digest(std::string_view bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = 0xCBF29CE484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    // Copying through memcpy allows a load from an unaligned address; the word takes the machine's
    // byte order, so the digest depends on it too.
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  h = (h ^ tail) * kMultiplier;
  h ^= h >> 29;
  // The tail is padded with zeros, so "a" and "a" followed by a NUL byte give the same tail; their
  // lengths, 1 and 2, make the difference.
  h = (h ^ bytes.size()) * kMultiplier;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

std::string digest_hex(std::uint64_t digest) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

std::optional<std::uint64_t> parse_digest_hex(std::string_view hex) {
  // Sixteen digits fill 64 bits exactly, so the shift below loses no digit.
  if (hex.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace zun
