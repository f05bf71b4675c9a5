/*
 * Trims white space by decoding whole characters from both ends, without copying: the result is a
 * view into the caller's bytes and must not outlive them.
 */
#include "unicode_space.h"

#include "utf8.h"

namespace zun {

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t c = 0;
    const std::size_t len = decode_utf8_at(s, begin, c);
    if (len == 0 || !is_unicode_space(c)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    const std::size_t len = decode_utf8_at(s, start, c);
    // The decoded character must reach exactly to `end`: for a space followed by a stray 0x80, the
    // length is 1 but the span 2, so trimming stops there.
    if (len != end - start || !is_unicode_space(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace zun
