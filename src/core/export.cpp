#include "export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "entry_store.h"
#include "file_io.h"
#include "settings_store.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {
namespace {

// ---- where an export may go ----

namespace fs = std::filesystem;

// The path with its links resolved, the last name's too, also where it or what a link names does
// not exist yet: the folders that exist are resolved, the rest is taken as written.
fs::path resolved_path(const std::string& text) {
  std::error_code ec;
  fs::path path = fs::absolute(text, ec);
  if (ec) path = text;
  for (int hops = 0; hops < 40; ++hops) {
    const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
    fs::path folder = fs::weakly_canonical(parent, ec);
    if (ec) folder = parent;
    path = path.has_relative_path() ? folder / path.filename() : folder;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : folder / target;
  }
  return path.lexically_normal();
}

bool is_within(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // A trailing separator leaves an empty last name.
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Refuses a target that is one of the program's own files or lies in its data directory, by a
// link or not: an export written there would replace the store, the settings or the log.
Result<void> check_export_target(const Context& context, const std::string& file_path) {
  const fs::path target = resolved_path(file_path);
  bool own = is_within(target, resolved_path(context.data_dir));
  for (const std::string& path : {data_json_path(context), config_json_path(context),
                                  psd_path(context), log_file_path(context)}) {
    own = own || same_file(file_path, path);
  }
  if (!own) return {};
  std::string named = file_path;
  if (target.string() != file_path) named += " (" + target.string() + ")";
  return fail("不能导出到ZUN自己的文件: " + named);
}

// ---- the plain-text report ----

std::string text_or_unknown(const Json& value) {
  return value.is_string() ? value.get<std::string>() : "未知";
}

void add_line(std::string& out, std::string_view line) {
  out.append(line);
  out += '\n';
}

void add_member_line(std::string& out, const Json& object, const char* key, const char* label) {
  const auto it = object.find(key);
  if (it != object.end()) add_line(out, label + text_or_unknown(*it));
}

void add_content_lines(std::string& out, const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::size_t line_end = end;
    if (!last && line_end > start && text[line_end - 1] == '\r') --line_end;
    out += "    ";
    out.append(text, start, line_end - start);
    out += '\n';
    start = end + 1;
  }
}

// ---- YAML ----

bool is_printable_for_yaml(char32_t c) {
  if (c == 0x09 || c == 0x0A || c == 0x0D) return true;
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c <= 0x9F) return false;  // C1 controls, U+0085 among them
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

// Decodes valid UTF-8 into code points.
std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t len = decode_utf8_at(s, i, c);
    out += c;
    i += len == 0 ? 1 : len;
  }
  return out;
}

bool is_reserved_word(std::string_view s) {
  // Words that YAML 1.1 or 1.2 readers take for booleans or null, in any letter case.
  static constexpr std::string_view kWords[] = {"y",   "n",    "yes",   "no",  "on",
                                                "off", "true", "false", "null"};
  std::string lower;
  for (const char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto word : kWords) {
    if (lower == word) return true;
  }
  return false;
}

// Plain style only for texts no reader could take for anything else: a letter, "/", "_" or a
// character beyond Latin-1 first, then letters, digits, a few marks that never start or end a
// token, and printable characters beyond Latin-1 that are not white space.
bool can_be_plain(std::string_view s) {
  if (s.empty() || is_reserved_word(s)) return false;
  bool first = true;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t len = decode_utf8_at(s, i, c);
    if (len == 0) return false;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool wide = c >= 0x100 && is_printable_for_yaml(c) && !is_unicode_space(c);
    const bool ok = first ? letter || wide || c == '/' || c == '_'
                          : letter || wide || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                                c == '.' || c == '/' || c == '@' || c == '+';
    if (!ok) return false;
    first = false;
    i += len;
  }
  return true;
}

std::string double_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t len = std::max<std::size_t>(decode_utf8_at(s, i, c), 1);
    if (const char letter = c < 0x80 ? json_escape_letter(static_cast<char>(c)) : 0) {
      out += '\\';
      out += letter;
    } else if (c == 0) {
      out += "\\0";
    } else if (is_printable_for_yaml(c)) {
      out.append(s.substr(i, len));
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, c <= 0xFF ? "\\x%02X" : "\\u%04X",
                    static_cast<unsigned>(c));
      out += buffer;
    }
    i += len;
  }
  out += '"';
  return out;
}

// A literal block keeps hosts text readable; it is used only for printable multi-line texts
// that end with at most one line break (trailing empty lines are where readers disagree).
bool can_be_literal(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return false;
  if (s.find_first_not_of('\n') == std::string_view::npos) return false;
  if (s.ends_with("\n\n")) return false;
  for (const char32_t c : code_points(s)) {
    if (c == '\r' || c == '\t' || !is_printable_for_yaml(c)) return false;
  }
  return true;
}

void write_literal(std::string& out, std::string_view s, std::size_t indent) {
  // Chomping: strip without a final line break, clip for exactly one.
  const bool trailing = s.ends_with('\n');
  out += trailing ? "|2" : "|2-";
  const std::string pad(indent + 2, ' ');
  std::size_t start = 0;
  const std::string_view body = trailing ? s.substr(0, s.size() - 1) : s;
  for (;;) {
    const std::size_t end = body.find('\n', start);
    const std::string_view line =
        body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    if (!line.empty()) {
      out += pad;
      out.append(line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string scalar_text(const Json& value) {
  // A number kept as its text is written as the number it stands for.
  if (const auto text = number_text(value)) return scalar_text(library_number(*text));
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      return can_be_plain(s) ? s : double_quoted(s);
    }
    case Json::value_t::number_float: {
      // YAML 1.1 readers take a float only with a decimal point.
      std::string text = value.dump();
      if (text.find_first_of(".ein") == std::string::npos) {
        text += ".0";
      } else if (text.find('.') == std::string::npos && text.find('e') != std::string::npos) {
        text.insert(text.find('e'), ".0");
      }
      return text;
    }
    default:
      return value.dump();
  }
}

std::string key_text(const std::string& key) {
  return can_be_plain(key) ? key : double_quoted(key);
}

bool is_block(const Json& value) {
  return (value.is_object() || value.is_array()) && !value.empty();
}

void write_node(std::string& out, const Json& value, std::size_t indent);

// Writes the value after "key:" or "-", starting on the current line.
void write_after_indicator(std::string& out, const Json& value, std::size_t indent,
                           bool in_sequence) {
  if (is_block(value)) {
    if (in_sequence && value.is_object()) {
      // "- key: value" with the rest of the mapping aligned under the first key.
      out += ' ';
      write_node(out, value, indent + 2);
      return;
    }
    out += '\n';
    write_node(out, value, value.is_array() && !in_sequence ? indent : indent + 2);
    return;
  }
  out += ' ';
  if (value.is_object()) {
    out += "{}";
  } else if (value.is_array()) {
    out += "[]";
  } else if (value.is_string() && can_be_literal(value.get_ref<const std::string&>())) {
    write_literal(out, value.get_ref<const std::string&>(), indent);
  } else {
    out += scalar_text(value);
  }
}

// Writes a non-empty block whose lines start at `indent`; when the cursor is not at the start of
// a line (after "- "), the first line continues there.
void write_node(std::string& out, const Json& value, std::size_t indent) {
  const std::string pad(indent, ' ');
  bool first = true;
  auto line_start = [&] {
    if (!first || out.empty() || out.back() == '\n') out += pad;
    first = false;
  };
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      line_start();
      out += key_text(key);
      out += ':';
      write_after_indicator(out, member, indent, false);
      if (out.back() != '\n') out += '\n';
    }
  } else {
    for (const auto& element : value) {
      line_start();
      out += '-';
      write_after_indicator(out, element, indent, true);
      if (out.back() != '\n') out += '\n';
    }
  }
}

}  // namespace

std::string export_time_text(std::chrono::sys_seconds now) {
  const long long seconds = now.time_since_epoch().count();
  if (seconds < 0) return "unknown";
  return std::to_string(seconds);
}

std::string export_time_text(std::chrono::system_clock::time_point now) {
  return export_time_text(std::chrono::floor<std::chrono::seconds>(now));
}

Result<Json> build_export_record(const Context& context,
                                 std::chrono::system_clock::time_point now) {
  return build_export_record(context, std::chrono::floor<std::chrono::seconds>(now));
}

Result<Json> build_export_record(const Context& context, std::chrono::sys_seconds now) {
  const auto config = read_config(context);
  if (!config) return fail(config.error());
  auto data = load_data_json(context);
  if (!data) return fail(data.error());
  Json record = Json::object();
  record["config"] = Json(config_to_json(*config));
  record["data"] = std::move(*data);
  record["version"] = kAppVersion;
  record["exportTime"] = export_time_text(now);
  return record;
}

std::string export_text(const Json& record) {
  std::string out;
  add_line(out, "=== ZUN 配置和数据导出 ===");
  const auto version = record.find("version");
  const auto time = record.find("exportTime");
  add_line(out, "版本: " + (version == record.end() ? "未知" : text_or_unknown(*version)));
  add_line(out, "导出时间: " + (time == record.end() ? "未知" : text_or_unknown(*time)));
  add_line(out, "");

  if (const auto config = record.find("config"); config != record.end()) {
    add_line(out, "=== 系统配置 ===");
    for (const auto& group : kConfigGroups) {
      const std::string name(group.name);
      if (!config->is_object() || !config->contains(name)) continue;
      const Json& members = (*config)[name];
      add_line(out, "");
      add_line(out, group.report_line);
      if (!members.is_object()) continue;
      for (const auto& row : config_group_members(group.name)) {
        const auto it = members.find(std::string(row.name()));
        if (it == members.end()) continue;
        const std::string value = row.kind == SettingKind::Boolean
                                      ? (it->is_boolean() && it->get<bool>() ? "true" : "false")
                                      : text_or_unknown(*it);
        add_line(out, std::string(row.report_label) + value);
      }
    }
    add_line(out, "");
  }

  if (const auto data = record.find("data"); data != record.end() && data->is_array()) {
    add_line(out, "=== Host 配置数据 ===");
    add_line(out, "共 " + std::to_string(data->size()) + " 个配置项");
    add_line(out, "");
    std::size_t index = 0;
    for (const auto& entry : *data) {
      add_line(out, "[配置项 " + std::to_string(++index) + "]");
      if (entry.is_object()) {
        add_member_line(out, entry, "id", "  ID: ");
        add_member_line(out, entry, "name", "  名称: ");
        add_member_line(out, entry, "status", "  状态: ");
        if (const auto content = entry.find("content"); content != entry.end()) {
          add_line(out, "  内容:");
          if (content->is_string()) add_content_lines(out, content->get_ref<const std::string&>());
        }
      }
      add_line(out, "");
    }
  }
  add_line(out, "=== 导出结束 ===");
  return out;
}

Result<std::string> to_yaml(const Json& value) {
  std::string out;
  if (is_block(value)) {
    write_node(out, value, 0);
  } else {
    std::string scalar;
    write_after_indicator(scalar, value, 0, false);
    out = scalar.substr(1) + "\n";
  }
  return out;
}

Result<void> export_config_data(const Context& context, const std::string& file_path,
                                const std::string& export_type) {
  if (auto allowed = check_export_target(context, file_path); !allowed) return allowed;
  const auto record = build_export_record(context, context.clock());
  if (!record) return fail(record.error());
  std::string text;
  if (export_type == "yaml") {
    const auto yaml = to_yaml(*record);
    if (!yaml) return fail("序列化YAML失败: " + yaml.error());
    text = *yaml;
  } else if (export_type == "json") {
    const auto json = to_pretty_json(*record);
    if (!json) return fail("序列化JSON失败: " + json.error());
    text = *json;
  } else if (export_type == "default") {
    text = export_text(*record);
  } else {
    return fail("不支持的导出格式: " + export_type);
  }
  if (auto written = write_file_in_place(file_path, text); !written) {
    return fail("写入文件失败: " + written.error());
  }
  return {};
}

}  // namespace zun
