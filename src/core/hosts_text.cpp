#include "hosts_text.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "entry_store.h"
#include "unicode_space.h"

namespace zun {

std::string compose_hosts_text_from(const Json& entries) {
  std::vector<const std::string*> parts;
  std::size_t size = 0;
  for (const auto& element : entries) {
    if (!element.is_object()) continue;
    const auto status = element.find("status");
    const auto content = element.find("content");
    if (status == element.end() || content == element.end()) continue;
    if (!status->is_string() || status->get_ref<const std::string&>() != "on") continue;
    if (!content->is_string()) continue;
    parts.push_back(&content->get_ref<const std::string&>());
    size += parts.back()->size() + 1;
  }
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\n';
    text += *parts[i];
  }
  return text;
}

Result<std::string> compose_hosts_text(const Context& context) {
  const auto entries = load_data_json(context);
  if (!entries) return fail(entries.error());
  if (!entries->is_array()) return fail(kNotAnArrayText);
  return compose_hosts_text_from(*entries);
}

std::string remove_duplicate_lines_in_text(std::string_view text) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string out;
  out.reserve(text.size());
  bool first = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string_view key = trim_unicode_space(piece);
    if (!key.empty() && seen.insert(key).second) {
      if (!first) out += '\n';
      out += piece;
      first = false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

void remove_duplicate_lines(Json& entries) {
  if (!entries.is_array()) return;
  for (auto& element : entries) {
    if (!element.is_object()) continue;
    const auto content = element.find("content");
    if (content == element.end() || !content->is_string()) continue;
    *content = remove_duplicate_lines_in_text(content->get_ref<const std::string&>());
  }
}

}  // namespace zun
