#include "json_text.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "utf8.h"

namespace zun {
namespace {

// ---- scanning ----

#if defined(__SSE2__)
// The bytes of a 16-byte block that a JSON string cannot hold as they are (a quote, a backslash,
// a control character), one bit each; `control`, when given, gets the control characters alone.
inline unsigned special_flags(__m128i bytes, __m128i* control = nullptr) {
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  if (control != nullptr) *control = controls;
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                                     controls)));
}
#endif

// The first byte from `p` on that a JSON string cannot hold as it is: a quote, a backslash or a
// control character; `end` when there is none. Sixteen bytes at a time where the processor has
// SSE2 (every x86-64 does), then eight at a time: of the bytes flagged in a word, the lowest is
// always a real match (false flags only ever sit above a real one).
const char* find_string_special(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned flags = special_flags(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (flags != 0) return p + std::countr_zero(flags);
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t quote_bits = word ^ (kOnes * '"');
    const std::uint64_t backslash_bits = word ^ (kOnes * '\\');
    const std::uint64_t flags =
        (((quote_bits - kOnes) & ~quote_bits) | ((backslash_bits - kOnes) & ~backslash_bits) |
         ((word - kOnes * 0x20) & ~word)) &
        kHighs;
    if (flags != 0) return p + (std::countr_zero(flags) >> 3);
    p += 8;
  }
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) break;
  }
  return p;
}

// ---- writing ----

// Where the writer puts its text: counted first, so that the text is then written into one
// buffer of the right size, never moved while it grows.
struct CountingSink {
  static constexpr bool kChecks = true;  // the pass that checks every text is UTF-8
  std::size_t size = 0;
  void put(char) { ++size; }
  void put(std::string_view text) { size += text.size(); }
  void put_spaces(std::size_t n) { size += n; }
};

// Writes into a buffer sized by the counting pass; never past its end (a pass that counted short
// would leave `overrun` set and the text unfinished).
struct StringSink {
  static constexpr bool kChecks = false;  // the counting pass has checked
  char* at;
  char* end;
  bool overrun = false;
  void put(char c) {
    if (at == end) {
      overrun = true;
      return;
    }
    *at++ = c;
  }
  void put(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(end - at)) {
      overrun = true;
      return;
    }
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void put_spaces(std::size_t n) {
    if (n > static_cast<std::size_t>(end - at)) {
      overrun = true;
      return;
    }
    std::memset(at, ' ', n);
    at += n;
  }
};

// Hands the text on in pieces as it is written, checking as it goes: nothing is counted first.
class ChunkSink {
 public:
  static constexpr bool kChecks = true;
  static constexpr std::size_t kPiece = std::size_t{128} << 10;

  explicit ChunkSink(const std::function<bool(std::string_view)>& out)
      : out_(out), buffer_(thread_buffer()) {}
  void put(char c) { *room(1) = c, ++used_; }
  void put(std::string_view text) {
    while (!text.empty()) {
      const std::size_t take = std::min(text.size(), kPiece);
      std::memcpy(room(take), text.data(), take);
      used_ += take;
      text.remove_prefix(take);
    }
  }
  void put_spaces(std::size_t n) {
    for (std::size_t take; n > 0; n -= take) {
      take = std::min(n, kPiece);
      std::memset(room(take), ' ', take);
      used_ += take;
    }
  }
  // Room for `n` more bytes (at most kPiece), handing on what is there first when it would not
  // fit; written through the pointer and then counted with advance().
  char* room(std::size_t n) {
    if (used_ + n > kCapacity) flush();
    return buffer_ + used_;
  }
  void advance(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
  // Hands on what is left; false when `out` refused a piece.
  bool finish() {
    flush();
    return !stopped_;
  }

 private:
  static constexpr std::size_t kCapacity = 2 * kPiece;

  // One buffer a thread, kept: a fresh one for every save would be fresh memory to fault in.
  static char* thread_buffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[kCapacity]);
    return buffer.get();
  }

  void flush() {
    if (!stopped_ && used_ > 0) stopped_ = !out_(std::string_view(buffer_, used_));
    used_ = 0;
  }

  const std::function<bool(std::string_view)>& out_;
  char* buffer_;
  std::size_t used_ = 0;
  bool stopped_ = false;
};

// The letters of the one-letter escapes, by byte (0 for a byte without one): json_escape_letter
// as a table.
constexpr auto kEscapeLetters = [] {
  std::array<char, 256> letters{};
  letters['"'] = '"';
  letters['\\'] = '\\';
  letters['\b'] = 'b';
  letters['\f'] = 'f';
  letters['\n'] = 'n';
  letters['\r'] = 'r';
  letters['\t'] = 't';
  return letters;
}();

// Writes the escape of one byte that a JSON string cannot hold as it is (a quote, a backslash, a
// control character); answers the end.
char* put_escape(char* out, unsigned char c) {
  *out++ = '\\';
  if (const char letter = kEscapeLetters[c]) {
    *out++ = letter;
    return out;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = 'u';
  *out++ = '0';
  *out++ = '0';
  *out++ = kHex[c >> 4];
  *out++ = kHex[c & 0xF];
  return out;
}

#if defined(__SSE2__)
// Copies 64 bytes, whatever part of them is wanted: the writer's runs between two escapes are
// copied whole this way, without a branch on their length, and what lies past a run's end is
// overwritten next.
inline void copy_64(char* out, const char* from) {
  for (int k = 0; k < 64; k += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
  }
}
#endif

// The string with the minimal escapes, straight into the sink's buffer. Where the processor has
// SSE2, 64 bytes at a time: one mask of the bytes that need an escape, and the runs between them
// copied whole. Answers whether the string holds any byte outside ASCII (then it still has to be
// checked as UTF-8).
bool put_escaped_into(ChunkSink& sink, const std::string& s) {
  sink.put('"');
  const char* p = s.data();
  const char* const end = p + s.size();
  constexpr std::size_t kStep = 4096;
  unsigned char high = 0;
#if defined(__SSE2__)
  __m128i high_bits = _mm_setzero_si128();
#endif
  while (p < end) {
    const std::size_t take = std::min(static_cast<std::size_t>(end - p), kStep);
    // An escape is at most six bytes; 64 more for the whole copy of the last run.
    char* out = sink.room(take * 6 + 64);
    const char* const stop = p + take;
#if defined(__SSE2__)
    // The last run's copy reads up to 64 bytes past the block: those stay inside the string.
    while (stop - p >= 64 && end - p >= 128) {
      const auto* at = reinterpret_cast<const __m128i*>(p);
      const __m128i b0 = _mm_loadu_si128(at);
      const __m128i b1 = _mm_loadu_si128(at + 1);
      const __m128i b2 = _mm_loadu_si128(at + 2);
      const __m128i b3 = _mm_loadu_si128(at + 3);
      high_bits = _mm_or_si128(high_bits, _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3)));
      std::uint64_t flags =
          std::uint64_t{special_flags(b0)} | std::uint64_t{special_flags(b1)} << 16 |
          std::uint64_t{special_flags(b2)} << 32 | std::uint64_t{special_flags(b3)} << 48;
      std::size_t from = 0;
      for (; flags != 0; flags &= flags - 1) {
        const auto special = static_cast<std::size_t>(std::countr_zero(flags));
        copy_64(out, p + from);
        out = put_escape(out + (special - from), static_cast<unsigned char>(p[special]));
        from = special + 1;
      }
      copy_64(out, p + from);
      out += 64 - from;
      p += 64;
    }
    while (stop - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      high_bits = _mm_or_si128(high_bits, bytes);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      const unsigned flags = special_flags(bytes);
      if (flags == 0) {
        p += 16;
        out += 16;
        continue;
      }
      const int at = std::countr_zero(flags);
      out = put_escape(out + at, static_cast<unsigned char>(p[at]));
      p += at + 1;
    }
#endif
    for (; p < stop; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      high |= c;
      if (c == '"' || c == '\\' || c < 0x20) {
        out = put_escape(out, c);
      } else {
        *out++ = static_cast<char>(c);
      }
    }
    sink.advance(out);
  }
  sink.put('"');
#if defined(__SSE2__)
  if (_mm_movemask_epi8(high_bits) != 0) return true;
#endif
  return (high & 0x80) != 0;
}

// The bits set in a mask that has few: one step a bit (without POPCNT, which x86-64 does not
// promise, std::popcount is a library call).
std::size_t bits_set(unsigned mask) {
  std::size_t n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

// How many bytes the escapes of `s` add: one for a quote, a backslash or a control character with
// a letter of its own (\b \f \n \r \t), five for any other control character (\u00XX). Sixteen
// bytes at a time where the processor has SSE2.
std::size_t escapes_size(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  std::size_t extra = 0;
#if defined(__SSE2__)
  const __m128i backspace = _mm_set1_epi8('\b');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i form_feed = _mm_set1_epi8('\f');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i control;
    const unsigned specials = special_flags(bytes, &control);
    const __m128i lettered = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, backspace), _mm_cmpeq_epi8(bytes, tab)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, newline), _mm_cmpeq_epi8(bytes, form_feed)),
                     _mm_cmpeq_epi8(bytes, carriage_return)));
    if (specials != 0) {
      const auto unicode =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(lettered, control)));
      extra += bits_set(specials) + 4 * bits_set(unicode);
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      extra += 1;
    } else if (c < 0x20) {
      extra += json_escape_letter(static_cast<char>(c)) != 0 ? 1 : 5;
    }
  }
  return extra;
}

// Puts the string with the minimal escapes.
template <class Sink>
void put_escaped(Sink& sink, const std::string& s) {
  if constexpr (std::is_same_v<Sink, CountingSink>) {
    sink.size += s.size() + 2 + escapes_size(s);
    return;
  }
  sink.put('"');
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const char* special = find_string_special(p, end);
    sink.put(std::string_view(p, static_cast<std::size_t>(special - p)));
    if (special == end) break;
    p = special + 1;
    char escape[6];
    const char* escaped = put_escape(escape, static_cast<unsigned char>(*special));
    sink.put(std::string_view(escape, static_cast<std::size_t>(escaped - escape)));
  }
  sink.put('"');
}

std::string first_invalid_byte(const std::string& s) {
  const std::size_t i = first_invalid_utf8(s);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "invalid UTF-8 byte at index %zu: 0x%02X", i,
                static_cast<unsigned char>(i < s.size() ? s[i] : 0));
  return buffer;
}

// Writes a value in one of the two layouts. The counting pass also checks that every text is
// UTF-8, as the library's strict writer does, and stops at the first that is not.
template <class J, class Sink>
class Writer {
 public:
  Writer(int indent, Sink& sink) : indent_(indent), sink_(sink) {}

  // Returns an error message, or an empty text on success.
  std::string write(const J& value) {
    write_value(value, 0);
    return error_;
  }

 private:
  static constexpr bool kChecks = Sink::kChecks;

  void newline(int depth) {
    if (indent_ < 0) return;
    sink_.put('\n');
    sink_.put_spaces(static_cast<std::size_t>(depth * indent_));
  }

  bool put_text(const std::string& s) {
    if constexpr (std::is_same_v<Sink, ChunkSink>) {
      // Checked once it is written, and only when it is not plain ASCII: one pass over a block
      // list, not two. A text that fails is reported and the writing stops.
      if (put_escaped_into(sink_, s) && !is_valid_utf8(s)) {
        error_ = first_invalid_byte(s);
        return false;
      }
      return true;
    }
    if (kChecks && !is_valid_utf8(s)) {
      error_ = first_invalid_byte(s);
      return false;
    }
    put_escaped(sink_, s);
    return true;
  }

  void write_value(const J& value, int depth) {
    if (!error_.empty()) return;
    switch (value.type()) {
      case J::value_t::object: {
        if (value.empty()) {
          sink_.put("{}");
          return;
        }
        sink_.put('{');
        bool first = true;
        for (const auto& [key, member] : value.items()) {
          if (!first) sink_.put(',');
          first = false;
          newline(depth + 1);
          if (!put_text(key)) return;
          sink_.put(indent_ < 0 ? ":" : ": ");
          write_value(member, depth + 1);
        }
        newline(depth);
        sink_.put('}');
        return;
      }
      case J::value_t::array: {
        if (value.empty()) {
          sink_.put("[]");
          return;
        }
        sink_.put('[');
        bool first = true;
        for (const auto& element : value) {
          if (!first) sink_.put(',');
          first = false;
          newline(depth + 1);
          write_value(element, depth + 1);
        }
        newline(depth);
        sink_.put(']');
        return;
      }
      case J::value_t::string:
        put_text(value.template get_ref<const std::string&>());
        return;
      case J::value_t::binary:
        if (const auto text = number_text(value)) {
          sink_.put(*text);
          return;
        }
        [[fallthrough]];
      default:
        // Numbers, booleans and null: the library's own form (shortest round-trip floats).
        sink_.put(value.dump());
    }
  }

  int indent_;
  Sink& sink_;
  std::string error_;
};

template <class J>
Result<std::string> write_json(const J& value, int indent) {
  CountingSink counter;
  if (std::string error = Writer<J, CountingSink>(indent, counter).write(value); !error.empty()) {
    return fail(error);
  }
  std::string out;
  bool whole = false;
  // Written straight into the string's own buffer, never zeroed first.
  // (The buffer's size comes from the count: g++ 12's library hands the capacity to the lambda.)
  out.resize_and_overwrite(counter.size, [&](char* data, std::size_t) {
    StringSink sink{data, data + counter.size};
    Writer<J, StringSink>(indent, sink).write(value);
    whole = !sink.overrun && sink.at == data + counter.size;
    return static_cast<std::size_t>(sink.at - data);
  });
  if (!whole) return fail(std::string("the JSON text came out another size than counted"));
  return out;
}

// ---- reading ----

// The number a JSON number text stands for: an integer when it is written as one and fits,
// otherwise a double; discarded when even a double cannot hold it.
Json number_from(const char* first, const char* last, bool integer) {
  if (integer) {
    std::int64_t signed_value = 0;
    if (std::from_chars(first, last, signed_value).ec == std::errc()) return signed_value;
    std::uint64_t unsigned_value = 0;
    if (*first != '-' && std::from_chars(first, last, unsigned_value).ec == std::errc()) {
      return unsigned_value;
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return Json(Json::value_t::discarded);
  return value;
}

struct ParseError {
  std::size_t offset;
  std::string what;
};

// A strict RFC 8259 reader for large documents: strings are copied in runs, and positions are
// worked out only when there is an error to report.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // `consumed` is told, about every `step` bytes, how far the reading has come: nothing before
  // that is looked at again.
  Reader(std::string_view text, std::function<void(std::size_t)> consumed, std::size_t step)
      : text_(text), consumed_(std::move(consumed)), step_(step), next_mark_(step) {}

  Json read() {
    skip_ws();
    Json value = read_value(0);
    skip_ws();
    if (pos_ != text_.size()) error("unexpected trailing characters");
    return value;
  }

 private:
  static constexpr int kMaxDepth = 1000;

  [[noreturn]] void error(std::string what) const { throw ParseError{pos_, std::move(what)}; }

  void skip_ws() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++pos_;
    }
  }

  char peek_required(const char* context) const {
    if (pos_ >= text_.size())
      error(std::string("unexpected end of input while parsing ") + context);
    return text_[pos_];
  }

  // Names the character at the cursor whole, with its code point when it is not ASCII: one byte
  // of a multi-byte character would make the message itself invalid UTF-8.
  std::string unexpected_character() const {
    char32_t code_point = 0;
    const std::size_t length = decode_utf8_at(text_, pos_, code_point);
    if (length <= 1) return std::string("unexpected character '") + text_[pos_] + "'";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
    return "unexpected character '" + std::string(text_.substr(pos_, length)) + "' (" + code + ")";
  }

  void expect_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) error("invalid literal");
    pos_ += word.size();
  }

  void mark_progress() {
    if (pos_ < next_mark_ || !consumed_) return;
    consumed_(pos_);
    next_mark_ = pos_ + step_;
  }

  Json read_value(int depth) {
    mark_progress();
    if (depth > kMaxDepth) error(kNestingTooDeepText);
    const char c = peek_required("a value");
    switch (c) {
      case '{':
        return read_object(depth);
      case '[':
        return read_array(depth);
      case '"':
        return read_string();
      case 't':
        expect_word("true");
        return true;
      case 'f':
        expect_word("false");
        return false;
      case 'n':
        expect_word("null");
        return nullptr;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number();
        if (text_.substr(pos_).starts_with("\xEF\xBB\xBF")) error("unexpected byte-order mark");
        error(unexpected_character());
    }
  }

  Json read_object(int depth) {
    ++pos_;
    Json value = Json::object();
    auto& members = value.get_ref<Json::object_t&>();
    skip_ws();
    if (peek_required("an object") == '}') {
      ++pos_;
      return value;
    }
    for (;;) {
      skip_ws();
      if (peek_required("an object") != '"') error("expected a member name");
      std::string key = read_string_text();
      skip_ws();
      if (peek_required("an object") != ':') error("expected ':'");
      ++pos_;
      skip_ws();
      members[std::move(key)] = read_value(depth + 1);
      skip_ws();
      const char c = peek_required("an object");
      ++pos_;
      if (c == '}') return value;
      if (c != ',') {
        --pos_;
        error("expected ',' or '}'");
      }
    }
  }

  Json read_array(int depth) {
    ++pos_;
    Json value = Json::array();
    auto& elements = value.get_ref<Json::array_t&>();
    skip_ws();
    if (peek_required("an array") == ']') {
      ++pos_;
      return value;
    }
    for (;;) {
      skip_ws();
      elements.push_back(read_value(depth + 1));
      skip_ws();
      const char c = peek_required("an array");
      ++pos_;
      if (c == ']') return value;
      if (c != ',') {
        --pos_;
        error("expected ',' or ']'");
      }
    }
  }

  Json read_string() { return Json(read_string_text()); }

  unsigned read_hex4() {
    if (pos_ + 4 > text_.size()) error("unexpected end of input in a \\u escape");
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    if (ec != std::errc() || end != text_.data() + pos_ + 4) error("invalid \\u escape");
    pos_ += 4;
    return value;
  }

  // Where the string that starts at `from` (after its opening quote) ends: the first quote not
  // escaped by an odd run of backslashes. The end of the text when it has none.
  std::size_t closing_quote(std::size_t from) const {
    for (std::size_t quote = text_.find('"', from); quote != std::string_view::npos;
         quote = text_.find('"', quote + 1)) {
      std::size_t backslashes = 0;
      while (quote - backslashes > from && text_[quote - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote;
    }
    return text_.size();
  }

  std::string read_string_text() {
    ++pos_;  // the opening quote
    const char* const data = text_.data();
    const char* const end = data + text_.size();
    // Most strings hold nothing to unescape: one copy.
    if (const char* special = find_string_special(data + pos_, end);
        special != end && *special == '"') {
      std::string out(data + pos_, special);
      pos_ = static_cast<std::size_t>(special - data) + 1;
      return out;
    }
    // Escapes only ever shorten the text, so the distance to the closing quote is room enough.
    std::string out;
    out.reserve(closing_quote(pos_) - pos_);
    for (;;) {
      const char* special = find_string_special(data + pos_, end);
      out.append(data + pos_, special);
      pos_ = static_cast<std::size_t>(special - data);
      mark_progress();
      const char c = peek_required("a string");
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c != '\\') {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "control character U+%04X must be escaped in a string",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        error(buffer);
      }
      ++pos_;
      const char escape = peek_required("a string");
      ++pos_;
      if (const char plain = unescape_json_letter(escape)) {
        out += plain;
        continue;
      }
      switch (escape) {
        case 'u': {
          char32_t cp = read_hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) error("lone low surrogate in a \\u escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") error("missing low surrogate in a \\u escape");
            pos_ += 2;
            const char32_t low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) error("invalid low surrogate in a \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          --pos_;
          error("invalid escape");
      }
    }
  }

  Json read_number() {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    bool integer = true;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (digits() == 0) {
      error("invalid number");
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integer = false;
      ++pos_;
      if (digits() == 0) error("invalid number: expected a digit after '.'");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) error("invalid number: expected a digit in the exponent");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    Json value = number_from(first, last, integer);
    if (value.is_discarded()) error("number out of range");
    // A text the writer would give back otherwise is kept as it is.
    const std::string_view text(first, static_cast<std::size_t>(last - first));
    if (value.dump() != text) {
      return Json::binary(Json::binary_t::container_type(first, last), kNumberTextSubtype);
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::function<void(std::size_t)> consumed_;
  std::size_t step_ = 0;
  std::size_t next_mark_ = 0;
};

}  // namespace

char json_escape_letter(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

char unescape_json_letter(char letter) {
  switch (letter) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

std::string json_message(const std::exception& error) {
  std::string text = error.what();
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

std::optional<double> number_value(const Json& value) {
  if (value.is_number()) return value.get<double>();
  const auto text = number_text(value);
  if (!text) return std::nullopt;
  double number = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return std::nullopt;
  return number;
}

Json library_number(std::string_view text) {
  const bool integer = text.find_first_of(".eE") == std::string_view::npos;
  Json value = number_from(text.data(), text.data() + text.size(), integer);
  return value.is_discarded() ? Json() : value;
}

Result<std::string> to_pretty_json(const Json& value) {
  return write_json(value, 2);
}
Result<std::string> to_compact_json(const Json& value) {
  return write_json(value, -1);
}
std::string write_pretty_json(const Json& value, const std::function<bool(std::string_view)>& out) {
  ChunkSink sink(out);
  std::string error = Writer<Json, ChunkSink>(2, sink).write(value);
  if (!error.empty()) return error;
  (void)sink.finish();
  return {};
}
Result<std::string> to_compact_json(const OrderedJson& value) {
  return write_json(value, -1);
}

int json_depth(const OrderedJson& value) {
  int deepest = 0;
  std::vector<std::pair<const OrderedJson*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

OrderedJson into_ordered_json(Json&& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      OrderedJson out = OrderedJson::object();
      auto& members = out.get_ref<OrderedJson::object_t&>();
      auto& from = value.get_ref<Json::object_t&>();
      members.reserve(from.size());
      // The names are unique already: appended without the record's search for each.
      for (auto& [key, member] : from)
        members.emplace_back(key, into_ordered_json(std::move(member)));
      return out;
    }
    case Json::value_t::array: {
      OrderedJson out = OrderedJson::array();
      auto& elements = out.get_ref<OrderedJson::array_t&>();
      auto& from = value.get_ref<Json::array_t&>();
      elements.reserve(from.size());
      for (auto& element : from) elements.push_back(into_ordered_json(std::move(element)));
      return out;
    }
    case Json::value_t::string:
      return OrderedJson(std::move(value.get_ref<std::string&>()));
    default:
      return OrderedJson(value);
  }
}

namespace {

std::string parse_error_text(std::size_t line, std::size_t column, const std::string& what) {
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": " + what;
}

}  // namespace

Result<Json> parse_json_consuming(std::string& owner, std::string_view text) {
  constexpr std::size_t kLarge = std::size_t{32} << 20;
  constexpr std::size_t kStep = std::size_t{8} << 20;
  if (text.size() < kLarge) return parse_json(text);
  if (!is_valid_utf8(text)) return fail("parse error: " + std::string(kInvalidUtf8Message));
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto page_size = static_cast<std::uintptr_t>(page > 0 ? page : 4096);
  // The lines of what has been given back, for the position of an error found after it.
  std::size_t released = 0;
  std::size_t lines_before = 0;
  std::size_t last_line_start = 0;
  const auto release = [&](std::size_t upto) {
    for (std::size_t at = released; at < upto;) {
      const void* found = std::memchr(text.data() + at, '\n', upto - at);
      if (found == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
      ++lines_before;
      last_line_start = at;
    }
    // Whole pages of the owner's buffer alone, so nothing else of the heap is touched.
    const auto from = (reinterpret_cast<std::uintptr_t>(text.data() + released) + page_size - 1) &
                      ~(page_size - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(text.data() + upto) & ~(page_size - 1);
    const auto owned_end = reinterpret_cast<std::uintptr_t>(owner.data() + owner.size());
    if (to > from && to <= owned_end) {
      (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    released = upto;
  };
  try {
    return Reader(text, release, kStep).read();
  } catch (const ParseError& e) {
    std::size_t line = 1 + lines_before;
    std::size_t line_start = last_line_start;
    for (std::size_t at = released; at < e.offset; ++at) {
      if (text[at] == '\n') {
        ++line;
        line_start = at + 1;
      }
    }
    return fail(parse_error_text(line, e.offset - line_start + 1, e.what));
  }
}

Result<Json> parse_json(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("parse error: " + std::string(kInvalidUtf8Message));
  try {
    return Reader(text).read();
  } catch (const ParseError& e) {
    const std::size_t line_start = text.rfind('\n', e.offset == 0 ? 0 : e.offset - 1);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + e.offset, '\n'));
    const std::size_t column =
        e.offset - (line_start == std::string_view::npos || e.offset == 0 ? 0 : line_start + 1) + 1;
    return fail(parse_error_text(line, column, e.what));
  }
}

}  // namespace zun
