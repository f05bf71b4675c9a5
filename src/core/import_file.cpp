#include "import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os_error.h"
#include "utf8.h"
#include "yaml_reader.h"

namespace zun {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Aliases can make a small YAML text stand for a huge value; no export comes near this.
constexpr std::size_t kMaxYamlNodes = 1'000'000;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first line that carries anything for a YAML reader: not blank, no comment, no directive
// and no document marker.
std::string_view first_significant_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    if (line.starts_with('%') || line == "---" || line.starts_with("--- ")) continue;
    return line.substr(first);
  }
  return {};
}

// Whether the text opens as a YAML block mapping ("key:" or "key: value", the key without a
// colon of its own) or a block sequence ("- …"). A hosts line never does: it opens with an
// address, and an IPv6 address holds a second colon.
bool opens_like_yaml_block(std::string_view text) {
  const std::string_view line = first_significant_line(text);
  if (line == "-" || line.starts_with("- ")) return true;
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (line.substr(0, colon).find_first_of(" \t") != std::string_view::npos && line.front() != '"' &&
      line.front() != '\'') {
    return false;
  }
  return colon + 1 == line.size() || line[colon + 1] == ' ' || line[colon + 1] == '\t';
}

bool has_text_member(const Json& element) {
  if (!element.is_object()) return false;
  const auto name = element.find("name");
  const auto content = element.find("content");
  return (name != element.end() && name->is_string()) ||
         (content != element.end() && content->is_string());
}

// The list of entries that a parsed JSON or YAML value holds.
Result<Json> entries_of_value(Json value) {
  Json list;
  if (value.is_array()) {
    list = std::move(value);
  } else if (value.is_object() && value.contains("data")) {
    if (!value["data"].is_array()) return fail("导入文件的data不是条目列表");
    list = std::move(value["data"]);
  } else if (value.is_object() && value.contains("config")) {
    return fail("导入文件只有设置，没有条目");
  } else {
    return fail("导入文件不是ZUN的导出，也不是条目列表");
  }
  if (list.size() > kMaxImportEntries) {
    return fail("导入文件的条目超过" + std::to_string(kMaxImportEntries) +
                "个: " + std::to_string(list.size()));
  }
  if (list.empty()) return list;
  bool any_object = false;
  for (const Json& element : list) {
    if (has_text_member(element)) return list;
    any_object = any_object || element.is_object();
  }
  return fail(any_object ? "导入文件的条目没有文本成员（name、content）"
                         : "导入文件的列表里没有条目");
}

}  // namespace

Result<std::string> read_import_file(const std::string& path) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return fail("读取导入文件失败: " + os_error_text(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail("读取导入文件失败: " + os_error_text(errno));
  if (S_ISDIR(status.st_mode)) return fail("导入的路径是目录: " + path);
  if (!S_ISREG(status.st_mode)) return fail("导入的路径不是普通文件: " + path);
  const std::string too_large = "导入文件超过64 MiB: " + path;
  if (static_cast<std::size_t>(status.st_size) > kMaxImportBytes) return fail(too_large);

  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    // A file that grows while it is read is cut off one byte past the limit.
    if (length == bytes.size()) {
      if (bytes.size() > kMaxImportBytes) return fail(too_large);
      bytes.resize(std::min(bytes.size() * 2, kMaxImportBytes + 1));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + length, bytes.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("读取导入文件失败: " + os_error_text(errno));
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  bytes.resize(length);
  if (bytes.size() > kMaxImportBytes) return fail(too_large);
  if (!is_valid_utf8(bytes)) return fail("导入文件不是UTF-8文本: " + path);
  return bytes;
}

std::string import_name_of_path(const std::string& path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // A leading dot starts a hidden file's name, not an extension.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

Result<Json> entries_of_import_text(std::string_view text, const std::string& path) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const char opening = first == std::string_view::npos ? '\0' : text[first];

  // A hosts text never opens with a bracket: such a text is JSON, or YAML in flow style.
  if (opening == '{' || opening == '[') {
    auto json = parse_json(text);
    if (json) return entries_of_value(std::move(*json));
    auto yaml = parse_yaml(text, kMaxYamlNodes);
    if (yaml && (yaml->is_object() || yaml->is_array())) return entries_of_value(std::move(*yaml));
    return fail("导入文件不是有效的JSON: " + json.error());
  }
  if (opens_like_yaml_block(text)) {
    auto yaml = parse_yaml(text, kMaxYamlNodes);
    if (!yaml) return fail("导入文件不是有效的YAML: " + yaml.error());
    if (yaml->is_object() || yaml->is_array()) return entries_of_value(std::move(*yaml));
  }
  Json entry = Json::object();
  entry["name"] = import_name_of_path(path);
  entry["content"] = std::string(text);
  entry["status"] = "off";
  return Json::array({std::move(entry)});
}

}  // namespace zun
