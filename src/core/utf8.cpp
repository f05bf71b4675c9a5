/*
 * Checks, repairs, encodes and decodes UTF-8. Validation and lossy conversion share one strict
 * routine that measures the sequence at an index; validation stops at the first bad one, while
 * lossy conversion replaces it and goes on. The decoder and the encoder work on one character at a
 * time and do not use that routine.
 */
#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace zun {
namespace {

// Length of the valid sequence starting at `i`, or 0 and the length of its maximal invalid
// prefix in `bad` (at least 1).
std::size_t valid_sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  // These bounds apply to the second byte only, where overlong forms, surrogates and values above
  // U+10FFFF show themselves. ED A0 80 would be U+D800: A0 is above the limit 9F, so the sequence
  // is refused with `bad` at 1.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      // The `k` bytes before this point were a good beginning. In E3 80 41 the third byte fails
      // with `k` at 2, so utf8_lossy writes one replacement and resumes at 41, keeping the letter.
      bad = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

bool all_ascii(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // A byte is ASCII when its top bit is clear; the mask tests all eight at once, whatever the byte
  // order.
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
#if defined(__SSE2__)
    // Plain ASCII, the most of any hosts text, sixteen bytes at a time.
    while (i + 16 <= n && _mm_movemask_epi8(_mm_loadu_si128(
                              reinterpret_cast<const __m128i*>(s.data() + i))) == 0) {
      i += 16;
    }
#endif
    // Takes the ASCII runs too short for the sixteen-byte step, and all of them where SSE2 is
    // absent. Skipping whole blocks keeps `i` at the start of a sequence, since each ASCII byte is
    // complete in itself.
    if (i + 8 <= n && all_ascii(s.data() + i)) {
      i += 8;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = valid_sequence_length(s, i, bad);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view s) {
  return first_invalid_utf8(s) == std::string_view::npos;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads the first byte before any bounds check, so `i` must be less than the size of `s`.
std::size_t decode_utf8_at(std::string_view s, std::size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // The shifted mask keeps the payload bits of the lead byte. For E3 80 80 the length is 3 and the
  // mask 0x0F, leaving 3; two shifts by six make it 0x3000.
  c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return len;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t len = valid_sequence_length(s, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace zun
