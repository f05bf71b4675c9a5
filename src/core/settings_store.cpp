/*
 * Turns the settings record into JSON and back, and keeps it in one file on disk. The group and
 * member tables drive both directions: the reader matches each key against them as it parses, and
 * the writer walks them to build the object. Inside the reader a fault is thrown, and
 * decode_config_text turns it into a failed Result. Writers take the process mutex, then the
 * folder lock, and end in write_config_locked; readers take neither.
 */
#include "settings_store.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "file_io.h"
#include "folder_lock.h"
#include "os_error.h"
#include "utf8.h"

namespace zun {
namespace {

// Built on first use, which C++ makes safe between threads. The mutex is not recursive:
// ensure_default_config holds it, so it must call write_config_locked and not write_config.
std::mutex& config_writer_lock() {
  static std::mutex lock;
  return lock;
}

// Carries a fault from fail_at out of any depth of nesting. It does not derive from
// std::exception, so a handler for that type would miss it.
struct DecodeError {
  std::string message;
};

// A strict JSON reader that decodes the settings record as it reads, the way a typed decoder
// does: it reports the first fault with its position, and never builds a generic tree.
class ConfigReader {
 public:
  // Text and tables are held as views and must outlive the reader. The cursor is never rewound, so
  // one reader decodes one text.
  ConfigReader(std::string_view text, bool with_position, std::span<const SettingGroup> groups,
               std::span<const SettingMember> members)
      : text_(text), with_position_(with_position), groups_(groups), members_(members) {}

  Config read() {
    Config config;
    std::vector<Field> group_fields;
    // Built in the order of groups_, so the index read_struct hands back fits both lists.
    for (const auto& group : groups_) group_fields.push_back({group.name, group.presence});
    skip_ws();
    read_struct(
        "struct Config", group_fields, [&](std::size_t g) { read_group(config, groups_[g]); },
        [&](std::size_t g) {
          // An absent optional group gives each of its members the fallback, even those marked
          // required: their presence counts only once the group itself appears.
          for (const auto& row : members_of(groups_[g])) row.set(config, row.fallback.value());
        });
    skip_ws();
    if (!at_end()) error_at_cursor("trailing characters");
    return config;
  }

 private:
  struct Field {
    std::string_view name;
    Presence presence;
  };

  // Keeps the table's order. The indexes given to the callbacks in read_group refer to this order,
  // so fields and rows must come from the same result.
  std::vector<SettingMember> members_of(const SettingGroup& group) const {
    std::vector<SettingMember> rows;
    for (const auto& row : members_) {
      if (row.group() == group.name) rows.push_back(row);
    }
    return rows;
  }

  void read_group(Config& config, const SettingGroup& group) {
    const auto rows = members_of(group);
    std::vector<Field> fields;
    for (const auto& row : rows) fields.push_back({row.name(), row.presence});
    read_struct(
        group.type_name, fields,
        [&](std::size_t m) {
          const auto& row = rows[m];
          // Every kind other than Boolean is read as a string, so a new kind needs its own branch
          // here.
          if (row.kind == SettingKind::Boolean) {
            row.set(config, read_bool_value());
          } else {
            row.set(config, read_string_value());
          }
        },
        [&](std::size_t m) { rows[m].set(config, rows[m].fallback.value()); });
  }

  // A fault found after its last character was read (a type fault names the value's last
  // character, a missing field the object's closing brace, a wrong character that was consumed
  // that character itself).
  [[noreturn]] void error(const std::string& message) const { fail_at(message, column_); }
  // A fault in the character under the cursor, not yet read: the position names it. At the end of
  // the text there is none, and the position is that of the last character.
  [[noreturn]] void error_at_cursor(const std::string& message) const {
    // For `{x`, column_ is 1 once the brace is read, and the unread `x` is reported as column 2.
    fail_at(message, at_end() ? column_ : column_ + 1);
  }
  [[noreturn]] void fail_at(const std::string& message, std::size_t column) const {
    if (!with_position_) throw DecodeError{message};
    throw DecodeError{message + " at line " + std::to_string(line_) + " column " +
                      std::to_string(column)};
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Neither peek nor next checks bounds, so at_end() must have been ruled out first.
  char peek() const { return text_[pos_]; }
  char next() {
    const char c = text_[pos_++];
    if (c == '\n') {
      // Columns count bytes: a two-byte UTF-8 character advances the column by 2. Zero after a
      // newline makes the next line's first byte column 1.
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    return c;
  }
  void skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      next();
    }
  }

  // Reads an object of these fields: a required one that is missing fails, an optional one is
  // handed to on_absent.
  template <class OnField, class OnAbsent>
  void read_struct(std::string_view what, const std::vector<Field>& fields, OnField on_field,
                   OnAbsent on_absent) {
    if (at_end()) error("EOF while parsing a value");
    if (peek() != '{') type_error(what);
    next();
    std::vector<bool> seen(fields.size());
    skip_ws();
    // The empty object is settled here, so a `}` met where the loop wants a key can only follow a
    // comma and is reported as a trailing comma.
    if (!at_end() && peek() == '}') {
      next();
    } else {
      for (;;) {
        skip_ws();
        if (at_end()) error("EOF while parsing an object");
        if (peek() != '"') {
          error_at_cursor(peek() == '}' ? "trailing comma" : "key must be a string");
        }
        next();
        const std::string key = read_string_body();
        skip_ws();
        if (at_end()) error("EOF while parsing an object");
        if (peek() != ':') error_at_cursor("expected `:`");
        next();
        skip_ws();
        std::optional<std::size_t> field;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (key == fields[i].name) field = i;
        }
        if (field) {
          // Refused before the second value is read. Unknown keys are not tracked and may repeat.
          if (seen[*field]) error("duplicate field `" + key + "`");
          seen[*field] = true;
          on_field(*field);
        } else {
          skip_value();
        }
        skip_ws();
        if (at_end()) error("EOF while parsing an object");
        const char c = next();
        if (c == '}') break;
        if (c != ',') error("expected `,` or `}`");
      }
    }
    // Runs only after the closing brace, as fields may come in any order. With several required
    // fields missing, the first in table order is reported.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (seen[i]) continue;
      if (fields[i].presence == Presence::Required) {
        error("missing field `" + std::string(fields[i].name) + "`");
      }
      on_absent(i);
    }
  }

  // Describes the value at the cursor for a type error, consuming scalars first.
  [[noreturn]] void type_error(std::string_view expected) {
    if (at_end()) error("EOF while parsing a value");
    const char c = peek();
    std::string found;
    if (c == '"') {
      next();
      // A string that is itself malformed raises its own fault here, ahead of the type error.
      found = "string \"" + read_string_body() + "\"";
    } else if (c == '{') {
      found = "map";
    } else if (c == '[') {
      found = "sequence";
    } else if (c == 't' || c == 'f') {
      found = std::string("boolean `") + (read_literal() ? "true" : "false") + "`";
    } else if (c == 'n') {
      read_literal();
      found = "null";
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      bool integer = true;
      const std::string number = read_number(integer);
      // The number is quoted as written: `12` gives "integer `12`", while `1e3` gives "floating
      // point `1e3`".
      found = (integer ? "integer `" : "floating point `") + number + "`";
    } else {
      error_at_cursor("expected value");
    }
    error("invalid type: " + found + ", expected " + std::string(expected));
  }

  std::string read_string_value() {
    if (at_end()) error("EOF while parsing a value");
    if (peek() != '"') type_error("a string");
    next();
    return read_string_body();
  }

  bool read_bool_value() {
    if (at_end()) error("EOF while parsing a value");
    // null must be turned away here, since read_literal would accept it and return false.
    if (peek() != 't' && peek() != 'f') type_error("a boolean");
    return read_literal();
  }

  // true, false or null; returns whether it was true.
  bool read_literal() {
    static constexpr std::string_view kWords[] = {"true", "false", "null"};
    for (const auto word : kWords) {
      // The three words start with different letters, so the first letter settles which one must
      // follow. `trueish` passes as true here, and the caller then rejects the `i` as a separator.
      if (peek() != word[0]) continue;
      for (const char expected : word) {
        if (at_end()) error("EOF while parsing a value");
        if (next() != expected) error("expected ident");
      }
      return word == "true";
    }
    error_at_cursor("expected value");
  }

  // Checks the grammar and keeps the digits as text, so no size of number overflows. `integer` is
  // only ever cleared, so the caller sets it to true first.
  std::string read_number(bool& integer) {
    std::string out;
    auto digits = [&] {
      std::size_t count = 0;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        out += next();
        ++count;
      }
      return count;
    };
    if (peek() == '-') out += next();
    if (at_end()) error("EOF while parsing a value");
    // A leading zero stands alone: `0`, `-0` and `0.5` pass, while `01` fails at the `1`.
    if (peek() == '0') {
      out += next();
      if (!at_end() && peek() >= '0' && peek() <= '9') error_at_cursor("invalid number");
    } else if (digits() == 0) {
      error_at_cursor("invalid number");
    }
    if (!at_end() && peek() == '.') {
      integer = false;
      out += next();
      // A point needs a digit after it: `1.` at the end of the text is an EOF fault, `1.x` an
      // invalid number.
      if (digits() == 0) error_at_cursor(at_end() ? "EOF while parsing a value" : "invalid number");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      out += next();
      if (!at_end() && (peek() == '+' || peek() == '-')) out += next();
      if (digits() == 0) error_at_cursor(at_end() ? "EOF while parsing a value" : "invalid number");
    }
    return out;
  }

  unsigned read_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) error("EOF while parsing a string");
      const char c = next();
      // Each digit shifts the earlier ones up four bits: `00e9` goes through 0, 0, 0xE and ends as
      // 0xE9.
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        error("invalid escape");
      }
    }
    return value;
  }

  // Reads the rest of a string whose opening quote has been consumed.
  std::string read_string_body() {
    std::string out;
    for (;;) {
      if (at_end()) error("EOF while parsing a string");
      const char c = next();
      if (c == '"') return out;
      // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
      // character without the cast.
      if (static_cast<unsigned char>(c) < 0x20) {
        error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) error("EOF while parsing a string");
      const char escape = next();
      // Zero means the letter is no plain escape, and the switch decides. No plain JSON escape
      // stands for NUL, so the two cannot be confused.
      if (const char plain = unescape_json_letter(escape)) {
        out += plain;
        continue;
      }
      switch (escape) {
        case 'u': {
          std::uint32_t cp = read_hex4();
          // The second half of a pair cannot come first. Ruling it out here leaves only first
          // halves for the pairing below.
          if (cp >= 0xDC00 && cp <= 0xDFFF) error("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // at_end() is tested before each next(), and the chain stops at the first mismatch, so
            // the position names the character that broke the pair.
            if (at_end() || next() != '\\' || at_end() || next() != 'u') {
              error("unexpected end of hex escape");
            }
            const std::uint32_t low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          error("invalid escape");
      }
    }
  }

  // The value is dropped but its syntax is still checked, so a malformed unknown member fails the
  // whole decode.
  void skip_value(int depth = 0) {
    // Bounds the recursion, and with it the stack. The outermost value has depth 0, so 129 nested
    // `[` pass if the innermost is empty; anything inside that one is at depth 129 and fails.
    if (depth > 128) error_at_cursor("recursion limit exceeded");
    if (at_end()) error("EOF while parsing a value");
    const char c = peek();
    if (c == '"') {
      next();
      read_string_body();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      next();
      skip_ws();
      // Only an empty container may close here. After a comma the loop demands another item, so
      // `[1,]` fails with "expected value".
      if (!at_end() && peek() == close) {
        next();
        return;
      }
      for (;;) {
        skip_ws();
        if (c == '{') {
          if (at_end()) error("EOF while parsing an object");
          if (peek() != '"') error_at_cursor("key must be a string");
          next();
          read_string_body();
          skip_ws();
          if (at_end()) error("EOF while parsing an object");
          if (next() != ':') error("expected `:`");
          skip_ws();
        }
        skip_value(depth + 1);
        skip_ws();
        if (at_end()) error(c == '{' ? "EOF while parsing an object" : "EOF while parsing a list");
        const char sep = next();
        if (sep == close) return;
        if (sep != ',') error(c == '{' ? "expected `,` or `}`" : "expected `,` or `]`");
      }
    } else if (c == 't' || c == 'f' || c == 'n') {
      read_literal();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      bool integer = true;
      read_number(integer);
    } else {
      error_at_cursor("expected value");
    }
  }

  std::string_view text_;
  bool with_position_;
  std::span<const SettingGroup> groups_;
  std::span<const SettingMember> members_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  // Column of the last byte read, 0 while none has been read on this line.
  std::size_t column_ = 0;
};

}  // namespace

OrderedJson config_to_json(const Config& config) {
  OrderedJson out = OrderedJson::object();
  // A group is written even when all its members were left out, as an empty object, so a required
  // group is there when the text is read back.
  for (const auto& group : kConfigGroups) {
    OrderedJson members = OrderedJson::object();
    for (const auto& row : config_group_members(group.name)) {
      const SettingValue value = row.get(config);
      // A required member is written even at its default, because the reader fails without it. An
      // omitted optional one comes back through the same fallback.value().
      if (row.presence == Presence::Optional && value == row.fallback.value()) continue;
      std::visit([&](const auto& v) { members[std::string(row.name())] = v; }, value);
    }
    out[std::string(group.name)] = std::move(members);
  }
  return out;
}

Result<Config> decode_config_text(std::string_view text, bool with_position) {
  return decode_config_text(text, with_position, kConfigGroups, kConfigMembers);
}

Result<Config> decode_config_text(std::string_view text, bool with_position,
                                  std::span<const SettingGroup> groups,
                                  std::span<const SettingMember> members) {
  try {
    // Other exceptions, such as a failed allocation, pass through to the caller.
    return ConfigReader(text, with_position, groups, members).read();
  } catch (const DecodeError& e) {
    return fail(e.message);
  }
}

// Goes back through text so that one decoder holds the rules for both sources. Positions are left
// off, since they would point into text the caller never saw.
Result<Config> decode_config_value(const OrderedJson& value) {
  const auto text = to_compact_json(value);
  if (!text) return fail(text.error());
  return decode_config_text(*text, false);
}

Config default_config(const Context& context) {
  Config config;
  // Fallbacks are asked with the context here, whereas the reader and config_to_json ask without
  // one. Presence plays no part: every row is set.
  for (const auto& row : kConfigMembers) row.set(config, row.fallback.value(context));
  return config;
}

Result<Config> read_config(const Context& context) {
  const auto text = read_text_file(config_json_path(context));
  if (!text) return fail(text.error());
  return decode_config_text(*text, true);
}

// Callers hold config_writer_lock() and the config folder's lock.
static Result<void> write_config_locked(const Context& context, const Config& config) {
  // The text is complete before the disk is touched, so a failure here leaves the existing file
  // alone.
  const auto text = to_compact_json(config_to_json(config));
  if (!text) return fail("序列化JSON失败: " + text.error());
  const std::string path = config_json_path(context);
  remove_stale_temp_files_beside(path, kStaleTempAge);
  auto written = replace_file_atomically(path, *text);
  if (!written) return fail("写入配置失败: " + written.error());
  return {};
}

// ensure_default_config takes the two locks in the same order; reversing it in one place could
// leave two threads each waiting for the other.
Result<void> write_config(const Context& context, const Config& config) {
  std::lock_guard guard(config_writer_lock());
  const FolderLock lock(config_lock_folder(context));
  return write_config_locked(context, config);
}

Result<void> ensure_default_config(const Context& context, bool force) {
  const Config defaults = default_config(context);
  const std::string path = config_json_path(context);
  // The check and the write form one step, so a concurrent update, in this process or another,
  // is never overwritten.
  std::lock_guard guard(config_writer_lock());
  const FolderLock lock(config_lock_folder(context));
  // A forced write does not read the old file, so unreadable or broken contents cannot stop a
  // reset.
  if (force || !path_exists(path)) return write_config_locked(context, defaults);
  const auto text = read_text_file(path);
  // A file that exists but cannot be read is reported, not replaced.
  if (!text) return fail(text.error());
  // Only length zero counts as empty. A file of spaces or broken JSON is kept, and read_config
  // reports the fault.
  if (text->empty()) return write_config_locked(context, defaults);
  return {};
}

// The answer is rebuilt from the decoded record, so unknown members in the file do not appear in
// it.
Result<OrderedJson> get_config(const Context& context) {
  auto config = read_config(context);
  if (!config) return fail(config.error());
  return config_to_json(*config);
}

// Replaces the whole record without merging, so unknown members in the old file are lost.
Result<void> update_config(const Context& context, const Config& config) {
  return write_config(context, config);
}

Result<void> reset_config(const Context& context) {
  return ensure_default_config(context, true);
}

}  // namespace zun
