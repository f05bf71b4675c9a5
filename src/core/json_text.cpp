#include "json_text.h"

namespace zun {
namespace {

template <class J>
Result<std::string> dump(const J& value, int indent) {
  try {
    return value.dump(indent, ' ', false, J::error_handler_t::strict);
  } catch (const std::exception& e) {
    return fail(json_message(e));
  }
}

}  // namespace

std::string json_message(const std::exception& error) {
  std::string text = error.what();
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

Result<std::string> to_pretty_json(const Json& value) { return dump(value, 2); }
Result<std::string> to_compact_json(const Json& value) { return dump(value, -1); }
Result<std::string> to_compact_json(const OrderedJson& value) { return dump(value, -1); }

Result<Json> parse_json(std::string_view text) {
  // The library would skip a byte-order mark silently; the stores treat it as the fault it is.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("parse error at line 1, column 1: syntax error while parsing value - "
                "unexpected byte-order mark");
  }
  try {
    return Json::parse(text);
  } catch (const std::exception& e) {
    return fail(json_message(e));
  }
}

}  // namespace zun
