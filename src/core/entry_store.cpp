#include "entry_store.h"

#include "file_io.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {

Result<Json> load_data_json(const Context& context) {
  const auto text = read_file_bytes(data_json_path(context));
  if (!text || !is_valid_utf8(*text)) return Json::array();
  const std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return Json::array();
  auto value = parse_json(trimmed);
  if (!value) return fail("解析JSON失败: " + value.error());
  return value;
}

Result<void> save_data_json(const Context& context, const Json& value) {
  const auto text = to_pretty_json(value);
  if (!text) return fail("序列化JSON失败: " + text.error());
  return replace_file_atomically(data_json_path(context), *text);
}

Result<std::string> get_data_json(const Context& context) {
  const auto value = load_data_json(context);
  if (!value) return fail(value.error());
  const auto text = to_compact_json(*value);
  if (!text) return fail("序列化JSON失败: " + text.error());
  return *text;
}

}  // namespace zun
