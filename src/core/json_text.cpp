#include "json_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "utf8.h"

namespace zun {
namespace {

// ---- writing ----

// Appends the string with the minimal escapes; fails on bytes that are not UTF-8, like the
// library's strict writer.
bool append_escaped(std::string& out, const std::string& s) {
  if (!is_valid_utf8(s)) return false;
  out += '"';
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const char* run = p;
    while (p < end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++p;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    if (const char letter = json_escape_letter(static_cast<char>(c))) {
      out += '\\';
      out += letter;
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    }
  }
  out += '"';
  return true;
}

std::string first_invalid_byte(const std::string& s) {
  const std::size_t i = first_invalid_utf8(s);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "invalid UTF-8 byte at index %zu: 0x%02X", i,
                static_cast<unsigned char>(i < s.size() ? s[i] : 0));
  return buffer;
}

template <class J>
class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  // Returns an error message, or an empty text on success.
  std::string write(const J& value, std::string& out) {
    write_value(value, out, 0);
    return error_;
  }

 private:
  void newline(std::string& out, int depth) const {
    if (indent_ < 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth * indent_), ' ');
  }

  void write_value(const J& value, std::string& out, int depth) {
    if (!error_.empty()) return;
    switch (value.type()) {
      case J::value_t::object: {
        if (value.empty()) {
          out += "{}";
          return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
          if (!first) out += ',';
          first = false;
          newline(out, depth + 1);
          if (!append_escaped(out, key)) {
            error_ = first_invalid_byte(key);
            return;
          }
          out += indent_ < 0 ? ":" : ": ";
          write_value(member, out, depth + 1);
        }
        newline(out, depth);
        out += '}';
        return;
      }
      case J::value_t::array: {
        if (value.empty()) {
          out += "[]";
          return;
        }
        out += '[';
        bool first = true;
        for (const auto& element : value) {
          if (!first) out += ',';
          first = false;
          newline(out, depth + 1);
          write_value(element, out, depth + 1);
        }
        newline(out, depth);
        out += ']';
        return;
      }
      case J::value_t::string: {
        const auto& s = value.template get_ref<const std::string&>();
        if (!append_escaped(out, s)) error_ = first_invalid_byte(s);
        return;
      }
      default:
        // Numbers, booleans and null: the library's own form (shortest round-trip floats).
        out += value.dump();
    }
  }

  int indent_;
  std::string error_;
};

template <class J>
Result<std::string> write_json(const J& value, int indent) {
  std::string out;
  const std::string error = Writer<J>(indent).write(value, out);
  if (!error.empty()) return fail(error);
  return out;
}

// ---- reading ----

struct ParseError {
  std::size_t offset;
  std::string what;
};

// A strict RFC 8259 reader for large documents: strings are copied in runs, and positions are
// worked out only when there is an error to report.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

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

  void expect_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) error("invalid literal");
    pos_ += word.size();
  }

  Json read_value(int depth) {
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
        error(std::string("unexpected character '") + c + "'");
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

  std::string read_string_text() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      const std::size_t run = pos_;
      while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(text_.substr(run, pos_ - run));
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
    if (ec != std::errc() || end != last) error("number out of range");
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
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

Result<std::string> to_pretty_json(const Json& value) {
  return write_json(value, 2);
}
Result<std::string> to_compact_json(const Json& value) {
  return write_json(value, -1);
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
    return fail("parse error at line " + std::to_string(line) + ", column " +
                std::to_string(column) + ": " + e.what);
  }
}

}  // namespace zun
