/*
 * Works out which text ZUN's block goes into and what stays outside it in the system hosts file.
 * block_base_text makes that choice, and the write, the outside-block answer and the hint lines
 * all go through it, so what the user is shown agrees with what a write would leave.
 */
#include "block_write.h"

#include "backups.h"
#include "entry_store.h"
#include "file_io.h"
#include "settings_store.h"
#include "system_hosts.h"
#include "unicode_space.h"

namespace zun {

WriteScope write_scope(const Context& context) {
  const auto config = read_config(context);
  return config ? write_scope_named(config->advanced.writeScope) : WriteScope::File;
}

std::string block_base_text(const Context& context, std::string current) {
  const BlockMarkers markers = find_managed_block(current);
  // Broken markers also return the text unchanged, so that splice_managed_block still meets them
  // and can refuse the write; falling back to hosts.original here would hide them.
  if (markers.block || !markers.broken_lines.empty()) return current;
  if (!is_last_written_hosts(context, current)) return current;
  auto original = read_file_bytes(hosts_original_path(context));
  return original ? std::move(*original) : std::string();
}

Result<std::string> block_write_text(const Context& context, std::string current,
                                     std::string_view composed) {
  return splice_managed_block(block_base_text(context, std::move(current)), composed);
}

Result<OrderedJson> hosts_outside_block(const Context& context) {
  auto current = read_file(context);
  if (!current) return fail(current.error());
  // Asked of the file itself, before the move empties current: the base may be hosts.original,
  // which says nothing about a block in the present file.
  const bool has_block = find_managed_block(*current).block.has_value();
  const std::string base = block_base_text(context, std::move(*current));
  const std::string outside = text_outside_block(base);
  OrderedJson same = OrderedJson::array();
  const auto store = load_entry_list(context);
  if (!store) return fail(store.error());
  // A view into outside, so outside must stay alive and unchanged through the loop.
  const std::string_view trimmed = trim_unicode_space(outside);
  for (const auto& element : store->entries) {
    if (!element.is_object()) continue;
    const auto id = element.find("id");
    const auto content = element.find("content");
    const auto status = element.find("status");
    // The end checks come before each dereference. An incomplete entry is skipped and does not
    // fail the whole answer.
    if (id == element.end() || !id->is_string() || content == element.end() ||
        !content->is_string() || status == element.end() || *status != "on") {
      continue;
    }
    if (trim_unicode_space(content->get_ref<const std::string&>()) == trimmed) {
      same.push_back(id->get<std::string>());
    }
  }
  OrderedJson answer = OrderedJson::object();
  answer["text"] = outside;
  answer["before"] = std::string(text_before_block(base));
  answer["hasBlock"] = has_block;
  answer["sameAs"] = std::move(same);
  return answer;
}

std::string system_lines_before_block(const Context& context) {
  if (write_scope(context) != WriteScope::Block) return {};
  auto current = read_file(context);
  if (!current) return {};
  return std::string(text_before_block(block_base_text(context, std::move(*current))));
}

}  // namespace zun
