/*
 * Builds the ASCII form of a host name one label at a time. idna_to_ascii checks the UTF-8, splits
 * at the dots and lowers each code point; a label that is then plain ASCII is copied, while any
 * other must pass the character checks before punycode_encode turns it into the part after "xn--".
 * The length limits apply to the encoded form. The only shared state is one locale, created on
 * first use and kept.
 */
#include "idna.h"

#include <locale.h>
#include <wctype.h>

#include "utf8.h"

namespace zun {
namespace {

constexpr char32_t kBase = 36;
constexpr char32_t kTMin = 1;
constexpr char32_t kTMax = 26;
constexpr char32_t kSkew = 38;
constexpr char32_t kDamp = 700;
constexpr char32_t kInitialBias = 72;
constexpr char32_t kInitialN = 128;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 253;

char digit_char(char32_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// Sets the bias for the next delta, so that its expected size takes few digits. For "bücher" the
// first delta is 745 with 6 points: 745 / 700 = 1, plus 1 / 6 = 0, and the result is 36 * 1 / 39 =
// 0.
char32_t adapt(char32_t delta, char32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  char32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// The C.UTF-8 locale, for the letter case and classes of characters beyond ASCII.
locale_t unicode_locale() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

char32_t lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  const locale_t locale = unicode_locale();
  return locale ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale)) : c;
}

// Expects a character already lowered: an ASCII capital is refused here.
bool is_label_character(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  if (c <= 0x9F) return false;  // C1 controls
  // Combining marks, which the locale's classes may leave out.
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
      (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F)) {
    return true;
  }
  const locale_t locale = unicode_locale();
  // Without the locale, only the combining marks above are accepted beyond ASCII.
  if (!locale) return false;
  const auto wc = static_cast<wint_t>(c);
  return ::iswalpha_l(wc, locale) || ::iswdigit_l(wc, locale);
}

}  // namespace

bool has_non_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string out;
  for (const char32_t c : input) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const std::size_t basic = out.size();
  std::size_t handled = basic;
  // A label without ASCII characters gets no separator, so its code does not start with a hyphen.
  if (basic > 0) out.push_back('-');
  char32_t n = kInitialN;
  char32_t delta = 0;
  char32_t bias = kInitialBias;
  constexpr char32_t kMax = 0xFFFFFFFF;
  while (handled < input.size()) {
    char32_t m = kMax;
    for (const char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Tested by division before the product is formed, as the unsigned arithmetic below would wrap
    // silently.
    if (m - n > (kMax - delta) / static_cast<char32_t>(handled + 1)) return std::nullopt;
    delta += (m - n) * static_cast<char32_t>(handled + 1);
    n = m;
    for (const char32_t c : input) {
      // Each smaller character is one more insertion position passed over; a delta that wraps to
      // zero has overflowed.
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      // Variable-length digits, lowest first: in "bücher", 745 gives 10, 21 and 0, written "kva".
      char32_t q = delta;
      for (char32_t k = kBase;; k += kBase) {
        const char32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t) break;
        out.push_back(digit_char(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(digit_char(q));
      bias = adapt(delta, static_cast<char32_t>(handled + 1), handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::string> idna_to_ascii(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  // One dot at the end names the root and is kept as written.
  const bool rooted = !name.empty() && name.back() == '.';
  if (rooted) name.remove_suffix(1);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t dot = name.find('.', pos);
    const std::string_view label =
        name.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    // Refuses "a..b", and also the empty name and a lone dot.
    if (label.empty()) return std::nullopt;
    std::u32string points;
    bool ascii = true;
    for (std::size_t i = 0; i < label.size();) {
      char32_t c = 0;
      const std::size_t length = decode_utf8_at(label, i, c);
      if (length == 0) return std::nullopt;
      i += length;
      c = lower(c);
      // Judged after lowering, since a letter beyond ASCII can have an ASCII lower case, as the
      // Kelvin sign does.
      if (c >= 0x80) ascii = false;
      points.push_back(c);
    }
    std::string encoded;
    if (ascii) {
      encoded.reserve(points.size());
      for (const char32_t c : points) encoded.push_back(static_cast<char>(c));
    } else {
      if (points.front() == '-' || points.back() == '-') return std::nullopt;
      if (points.size() >= 4 && points[2] == '-' && points[3] == '-') return std::nullopt;
      for (const char32_t c : points) {
        if (!is_label_character(c)) return std::nullopt;
      }
      const auto code = punycode_encode(points);
      if (!code) return std::nullopt;
      encoded = "xn--" + *code;
    }
    if (encoded.size() > kMaxLabel) return std::nullopt;
    out += encoded;
    if (dot == std::string_view::npos) break;
    out.push_back('.');
    pos = dot + 1;
  }
  // Measured before the root dot returns, so a rooted result can have 254 characters.
  if (out.size() > kMaxName) return std::nullopt;
  if (rooted) out.push_back('.');
  return out;
}

}  // namespace zun
