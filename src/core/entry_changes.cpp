#include "entry_changes.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "activity_log.h"
#include "backups.h"
#include "block_write.h"
#include "entry_store.h"
#include "file_io.h"
#include "folder_lock.h"
#include "hosts_text.h"
#include "hosts_write_records.h"
#include "os_error.h"
#include "settings_store.h"
#include "side_task.h"
#include "system_hosts.h"

namespace zun {
namespace {

const Json& id_of(const Json& element) {
  static const Json null_id;
  if (!element.is_object()) return null_id;
  const auto it = element.find("id");
  return it == element.end() ? null_id : *it;
}

const Json* first_with_id(const Json& entries, const Json& id) {
  for (const Json& element : entries) {
    if (id_of(element) == id) return &element;
  }
  return nullptr;
}

// The stored entry that `data` replaces was changed by someone else since this process last saved
// the list (`previous`), to a text other than the one being saved: that text goes on as an entry
// of its own, switched off, so that the hosts file does not change for it.
std::optional<std::string> keep_other_writers_text(Json& entries, const Json& previous,
                                                   const Json& data) {
  if (!data.is_object() || !previous.is_array()) return std::nullopt;
  const Json& id = id_of(data);
  const Json* stored = first_with_id(entries, id);
  const Json* seen = first_with_id(previous, id);
  if (!stored || !seen || !stored->is_object() || !seen->is_object()) return std::nullopt;
  const Json none;
  const Json& text = stored->contains("content") ? (*stored)["content"] : none;
  const Json& seenText = seen->contains("content") ? (*seen)["content"] : none;
  const Json& savedText = data.contains("content") ? data["content"] : none;
  if (text == seenText || text == savedText) return std::nullopt;

  std::vector<std::string> names;
  for (const Json& element : entries) {
    if (element.is_object() && element.contains("name") && element["name"].is_string()) {
      names.push_back(element["name"].get<std::string>());
    }
  }
  const Json& name = (*stored).contains("name") ? (*stored)["name"] : none;
  Json copy = *stored;
  copy["id"] = new_entry_id();
  copy["name"] = kept_copy_name(names, name.is_string() ? name.get<std::string>() : "");
  copy["status"] = "off";
  std::string copyName = copy["name"].get<std::string>();
  entries.push_back(std::move(copy));
  return copyName;
}

// Gives `data` the text and refresh bookkeeping of the stored entry it replaces, when both are
// remote entries of the same address.
void keep_fetched_members(const Json& entries, Json& data) {
  if (!data.is_object()) return;
  const Json* stored = first_with_id(entries, id_of(data));
  const auto url = data.find("url");
  if (!stored || !stored->is_object() || url == data.end()) return;
  const auto stored_url = stored->find("url");
  if (stored_url == stored->end() || *stored_url != *url) return;
  for (const char* key : {"content", "lastRefresh", "lastError", "etag", "lastModified"}) {
    if (const auto it = stored->find(key); it != stored->end()) {
      data[key] = *it;
    } else {
      data.erase(key);
    }
  }
}

// Switching an entry of a group on switches the others of that group off, in the same save.
void switch_off_group_peers(Json& entries, const Json& data) {
  if (!data.is_object()) return;
  const auto status = data.find("status");
  const auto group = data.find("group");
  if (status == data.end() || *status != "on" || group == data.end() || !group->is_string() ||
      group->get_ref<const std::string&>().empty()) {
    return;
  }
  const Json& id = id_of(data);
  for (auto& element : entries) {
    if (!element.is_object() || id_of(element) == id) continue;
    const auto peer_group = element.find("group");
    const auto peer_status = element.find("status");
    if (peer_group == element.end() || *peer_group != *group) continue;
    if (peer_status != element.end() && *peer_status == "on") *peer_status = "off";
  }
}

// The hosts text composed from a saved list, and the replacement of the hosts file made ready
// with it while the list was written.
struct ComposedHosts {
  std::string text;
  std::optional<PreparedHostsFile> file;
};

// Saves the list to data.json and answers the hosts text composed from it. The text is composed
// and announced on a second thread while the list is written, and the announcement is on disk
// before the list takes data.json's place, so that a process killed before its hosts write leaves
// a record of the write it owed. That thread then writes the new hosts file beside the old one
// and flushes it, to take the old one's place once the list has been saved (in block mode the
// file gets other bytes, so nothing is made ready).
Result<ComposedHosts> save_announced(const Context& context, const Json& entries,
                                     FileIdentity* saved_as) {
  ComposedHosts composed;
  const bool whole_file = write_scope(context) == WriteScope::File;
  SideTask announcer([&] {
    composed.text = compose_hosts_text_from(entries);
    (void)announce_hosts_write(context, composed.text);
    if (!whole_file) return;
    if (auto file = PreparedHostsFile::prepare(resolve_target(context.hosts_path), composed.text)) {
      composed.file.emplace(std::move(*file));
    }
  });
  // Should the save fail, the announcement stays: the next reader finds the file following the
  // store, or makes it.
  auto saved = save_data_json(context, entries, saved_as, [&] { announcer.wait(); });
  announcer.wait();
  if (!saved) return fail(own_file_error(saved.error(), data_json_path(context)));
  return composed;
}

// A save of one entry into the list `store` holds, under the store's folder lock. The entry is
// moved into its place: a block list of a hundred megabytes is never copied on its way.
Result<void> save_entry(const Context& context, StoreContents& store, Json&& data) {
  Json& entries = store.entries;

  const auto keptCopy =
      store.previous ? keep_other_writers_text(entries, *store.previous, data) : std::nullopt;
  std::size_t at = 0;
  bool replaced = false;
  for (const Json& id = id_of(data); at < entries.size(); ++at) {
    if (id_of(entries[at]) == id) {
      replaced = true;
      break;
    }
  }
  if (replaced) {
    entries[at] = std::move(data);
  } else {
    entries.push_back(std::move(data));
  }
  switch_off_group_peers(entries, entries[at]);

  if (const auto config = read_config(context); config && config->advanced.removeDuplicates) {
    remove_duplicate_lines(entries);
  }
  if (auto kept = keep_unread_store(context, store); !kept) return kept;
  FileIdentity saved_as;
  auto saved = save_announced(context, entries, &saved_as);
  if (!saved) return fail(saved.error());
  if (keptCopy) (void)append_log(context, "另一程序修改的条目已另存为: " + *keptCopy);
  (void)append_log(context, replaced ? "数据更新完成" : "数据添加完成");
  (void)append_log(context, "data.json文件写入成功");
  if (!context.keep_saved_list) Json().swap(entries);
  auto applied = apply_composed_hosts_text(context, std::move(saved->text), std::move(saved->file));
  if (context.keep_saved_list) keep_entry_list(context, saved_as, std::move(entries));
  return applied;
}

}  // namespace

Result<void> keep_unread_store(const Context& context, const StoreContents& store) {
  if (!store.unread) return {};
  const Result<std::string>& unread = *store.unread;
  const auto kept = unread ? keep_unreadable_data_json(context, *unread, BackupClock::now())
                           : Result<std::string>(fail(unread.error()));
  if (!kept) {
    return fail("备份无法读取的data.json失败: " +
                own_file_error(kept.error(), data_json_path(context)));
  }
  (void)append_log(context, "无法读取的data.json已备份: " + *kept);
  return {};
}

std::string kept_copy_name(const std::vector<std::string>& names, const std::string& name) {
  const auto taken = [&](const std::string& candidate) {
    return std::find(names.begin(), names.end(), candidate) != names.end();
  };
  std::string candidate = name + " (外部修改)";
  for (int n = 2; taken(candidate); ++n) {
    candidate = name + " (外部修改 " + std::to_string(n) + ")";
  }
  return candidate;
}

std::string new_entry_id() {
  unsigned char raw[16];
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    std::random_device device;
    for (auto& byte : raw) byte = static_cast<unsigned char>(device());
  }
  raw[6] = static_cast<unsigned char>((raw[6] & 0x0f) | 0x40);
  raw[8] = static_cast<unsigned char>((raw[8] & 0x3f) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", raw[0],
                raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9], raw[10],
                raw[11], raw[12], raw[13], raw[14], raw[15]);
  return text;
}

Result<void> write_data_json(const Context& context, Json data, bool keep_fetched) {
  // Started now, the thread that composes the hosts text is running by the time the list is saved.
  SideTask::keep_thread_ready();
  const FolderLock lock(entry_store_lock_folder(context));
  auto store = take_entry_list(context);
  if (!store) return fail(store.error());
  if (keep_fetched) keep_fetched_members(store->entries, data);
  return save_entry(context, *store, std::move(data));
}

Result<void> switch_entry(const Context& context, const std::string& id,
                          const std::string& status) {
  if (status != "on" && status != "off") return fail("状态只能是 on 或 off: " + status);
  // Started now, the thread that composes the hosts text is running by the time the list is saved.
  SideTask::keep_thread_ready();
  const FolderLock lock(entry_store_lock_folder(context));
  auto store = take_entry_list(context);
  if (!store) return fail(store.error());
  for (const auto& element : store->entries) {
    const Json& element_id = id_of(element);
    if (!element_id.is_string() || element_id.get_ref<const std::string&>() != id) continue;
    Json data = element;
    data["status"] = status;
    return save_entry(context, *store, std::move(data));
  }
  return fail("未找到ID为 " + id + " 的数据");
}

Result<void> delete_data_json_cmd(const Context& context, const std::string& id) {
  // Started now, the thread that composes the hosts text is running by the time the list is saved.
  SideTask::keep_thread_ready();
  const FolderLock lock(entry_store_lock_folder(context));
  auto store = take_entry_list(context);
  if (!store) return fail(store.error());
  Json& entries = store->entries;

  Json kept = Json::array();
  for (auto& element : entries) {
    const Json& element_id = id_of(element);
    if (element_id.is_string() && element_id.get_ref<const std::string&>() == id) continue;
    kept.push_back(std::move(element));
  }
  if (kept.size() == entries.size()) return fail("未找到ID为 " + id + " 的数据");
  if (auto backed_up = keep_unread_store(context, *store); !backed_up) return backed_up;
  FileIdentity saved_as;
  auto saved = save_announced(context, kept, &saved_as);
  if (!saved) return fail(saved.error());
  (void)append_log(context, "数据删除完成: " + id);
  (void)append_log(context, "data.json文件写入成功");
  auto applied = apply_composed_hosts_text(context, std::move(saved->text), std::move(saved->file));
  keep_entry_list(context, saved_as, std::move(kept));
  return applied;
}

Result<EntryChange> change_entry(const Context& context, const std::string& id,
                                 const std::function<EntryUpdate(Json& entry)>& change) {
  const FolderLock lock(entry_store_lock_folder(context));
  const auto identity = identity_of_path(data_json_path(context));
  auto store = take_entry_list(context);
  if (!store) return fail(store.error());
  Json& entries = store->entries;

  EntryChange result;
  EntryUpdate update = EntryUpdate::Nothing;
  for (auto& element : entries) {
    const Json& element_id = id_of(element);
    if (element_id.is_string() && element_id.get_ref<const std::string&>() == id) {
      result.found = true;
      update = change(element);
      break;
    }
  }
  if (update == EntryUpdate::Nothing) {
    // Unchanged, the list stays the one data.json holds.
    if (identity && !store->unread) keep_entry_list(context, *identity, std::move(entries));
    return result;
  }
  if (auto kept = keep_unread_store(context, *store); !kept) return fail(kept.error());
  FileIdentity saved_as;
  const bool apply = update == EntryUpdate::SaveAndApply;
  std::string text = apply ? compose_hosts_text_from(entries) : std::string();
  if (apply) (void)announce_hosts_write(context, text);
  if (auto saved = save_data_json(context, entries, &saved_as); !saved) return fail(saved.error());
  (void)append_log(context, "数据更新完成");
  (void)append_log(context, "data.json文件写入成功");
  if (apply) result.hosts = apply_composed_hosts_text(context, std::move(text));
  keep_entry_list(context, saved_as, std::move(entries));
  return result;
}

}  // namespace zun
