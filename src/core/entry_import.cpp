/*
 * Merges the entries of an import file into the stored list in two stages: a plan made in memory,
 * then a save. The plan takes the file's elements in order, and each one is skipped, replaces a
 * stored entry or is appended; a last pass settles the groups and builds the answer. A dry run
 * returns that answer and stops. A real import holds the entry store's folder lock from reading
 * the list to the hosts write, and saves data.json before the hosts file is touched.
 */
#include "entry_import.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "activity_log.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "folder_lock.h"
#include "hosts_text.h"
#include "import_file.h"
#include "os_error.h"
#include "settings_store.h"
#include "system_hosts.h"

namespace zun {
namespace {

// The id of the system hosts item in the window's list; never an entry's.
constexpr std::string_view kRootId = "99999";

// Null stands for a non-object, a missing key and a value that is not text alike. The pointer
// leads into `object` and must not be used once that member is changed or moved.
const std::string* text_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Why an element of the file is no entry, or nothing when it is one.
std::optional<std::string> why_not_an_entry(const Json& element) {
  if (!element.is_object()) return "不是条目对象";
  const auto name = element.find("name");
  if (name == element.end()) return "缺少名称";
  if (!name->is_string()) return "名称不是文本";
  const auto content = element.find("content");
  if (content == element.end()) return "缺少内容";
  if (!content->is_string()) return "内容不是文本";
  return std::nullopt;
}

// The names in use, each with how many entries carry it.
class NameCounts {
 public:
  void add(const std::string& name) { ++counts_[name]; }
  // Stored entries may share a name, so giving one up frees the name only when no other entry
  // carries it.
  void remove(const std::string& name) {
    const auto it = counts_.find(name);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }
  bool taken(const std::string& name) const { return counts_.contains(name); }
  // The name itself when it is free, else the name with " (2)", " (3)"… that is.
  std::string unique(const std::string& name) const {
    // With "a" and "a (2)" taken, "a" becomes "a (3)".
    if (!taken(name)) return name;
    for (int n = 2;; ++n) {
      std::string candidate = name + " (" + std::to_string(n) + ")";
      if (!taken(candidate)) return candidate;
    }
  }

 private:
  std::unordered_map<std::string, int> counts_;
};

// Holds the list while it is being merged. Call take for each element and finish once at the end,
// since finish moves the results out.
class Planner {
 public:
  Planner(Json stored, ImportMode mode) : entries_(std::move(stored)), mode_(mode) {
    // Sized once for the stored entries and not extended by add, so an index past its end belongs
    // to an appended entry.
    replaced_.assign(entries_.size(), false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Json& entry = entries_[i];
      if (const auto* id = text_member(entry, "id")) {
        ids_.insert(*id);
        // try_emplace keeps the first index, so among stored entries with the same id, or the same
        // name, the earliest is the one replaced.
        by_id_.try_emplace(*id, i);
      }
      if (const auto* name = text_member(entry, "name")) {
        names_.add(*name);
        by_name_.try_emplace(*name, i);
      }
    }
  }

  void take(const Json& element) {
    if (const auto why = why_not_an_entry(element)) {
      skip(element, *why);
      return;
    }
    if (mode_ == ImportMode::Replace) {
      if (const auto target = replace_target(element)) {
        replace(*target, element);
        return;
      }
    }
    add(element);
  }

  ImportPlan finish() {
    // Must run before the statuses are read below, as it may still switch replaced entries off.
    keep_one_on_per_group();
    ImportPlan plan;
    // Stays false when every element was skipped; the stored list is then as it came in.
    plan.changed = !added_.empty() || !replaced_ids_.empty();
    for (auto& item : items_) {
      if (item.index) item.json["status"] = status_of(entries_[*item.index]);
      item_list_.push_back(std::move(item.json));
    }
    plan.answer = OrderedJson::object();
    plan.answer["added"] = std::move(added_);
    plan.answer["replaced"] = std::move(replaced_ids_);
    plan.answer["skipped"] = std::move(skipped_);
    plan.answer["entries"] = std::move(item_list_);
    plan.entries = std::move(entries_);
    return plan;
  }

 private:
  // The entry is remembered by index because add grows entries_, which can invalidate pointers to
  // its elements.
  struct Item {
    OrderedJson json;
    std::optional<std::size_t> index;  // where the entry stands in the list
  };

  static OrderedJson status_of(const Json& entry) {
    const auto* status = text_member(entry, "status");
    return status ? OrderedJson(*status) : OrderedJson(nullptr);
  }

  void skip(const Json& element, const std::string& reason) {
    const auto* name = text_member(element, "name");
    OrderedJson skipped = {{"name", name ? *name : ""}, {"reason", reason}};
    skipped_.push_back(skipped);
    OrderedJson item = {{"action", "skip"}, {"name", skipped["name"]}, {"reason", reason}};
    items_.push_back({std::move(item), std::nullopt});
  }

  // The id is tried before the name, and a stored entry is replaced at most once. With one stored
  // "a" and two imported elements named "a" without ids, the first replaces it and the second is
  // appended as "a (2)". Both maps cover only entries stored before the import, under their old
  // names.
  std::optional<std::size_t> replace_target(const Json& element) {
    if (const auto* id = text_member(element, "id")) {
      const auto it = by_id_.find(*id);
      if (it != by_id_.end() && !replaced_[it->second]) return it->second;
    }
    const auto it = by_name_.find(element["name"].get_ref<const std::string&>());
    if (it != by_name_.end() && !replaced_[it->second]) return it->second;
    return std::nullopt;
  }

  void replace(std::size_t index, const Json& element) {
    Json& target = entries_[index];
    const auto* stored_id = text_member(target, "id");
    // The stored id wins over the one in the file, so the entry keeps its identity; a new id is
    // made only when the stored entry has no text id.
    std::string id = stored_id ? *stored_id : new_entry_id();
    while (!stored_id && ids_.contains(id)) id = new_entry_id();
    ids_.insert(id);
    const auto* old_name = text_member(target, "name");
    const std::string replaces = old_name ? *old_name : "";
    // Given up before unique is asked, or an entry replaced under its own name would come out as
    // "name (2)".
    if (old_name) names_.remove(*old_name);
    Json entry = element;
    entry["id"] = id;
    entry["name"] = names_.unique(element["name"].get<std::string>());
    // The switch comes from the stored entry, not from the file; a stored entry without a status
    // gives one without a status.
    if (const auto status = target.find("status"); status != target.end()) {
      entry["status"] = *status;
    } else {
      entry.erase("status");
    }
    names_.add(entry["name"].get<std::string>());
    OrderedJson item = {{"action", "replace"},
                        {"name", entry["name"].get<std::string>()},
                        {"id", id},
                        {"replaces", replaces}};
    // From here stored_id and old_name no longer point to valid text; what is needed from them was
    // copied above.
    target = std::move(entry);
    replaced_[index] = true;
    replaced_ids_.push_back(id);
    items_.push_back({std::move(item), index});
  }

  void add(const Json& element) {
    // The file's id is kept only if it is non-empty, not the system item's and not in use. Ids of
    // entries added earlier in the same import count as in use too.
    const auto* wanted = text_member(element, "id");
    std::string id = wanted && !wanted->empty() && *wanted != kRootId && !ids_.contains(*wanted)
                         ? *wanted
                         : new_entry_id();
    while (ids_.contains(id)) id = new_entry_id();
    ids_.insert(id);
    Json entry = element;
    entry["id"] = id;
    entry["name"] = names_.unique(element["name"].get<std::string>());
    // Whatever the file says, an added entry starts switched off, so it puts nothing of a group
    // on.
    entry["status"] = "off";
    names_.add(entry["name"].get<std::string>());
    OrderedJson item = {{"action", "add"}, {"name", entry["name"].get<std::string>()}, {"id", id}};
    entries_.push_back(std::move(entry));
    added_.push_back(id);
    items_.push_back({std::move(item), entries_.size() - 1});
  }

  // Entries the import did not touch keep their switch; a replacing entry that is on gives way
  // to an entry of its group that is on already (an untouched one, or one earlier in the list).
  void keep_one_on_per_group() {
    // A replacing entry takes its group from the file but its switch from the stored entry, so two
    // entries of a group can end up on. If an untouched entry of group "g" is on and a replaced
    // one that was on now joins "g", the second loop switches the replaced one off. The untouched
    // entries go first so that they win wherever they stand in the list. Appended entries are off
    // and need no look.
    std::unordered_set<std::string> groups_on;
    const auto group_of = [](const Json& entry) -> const std::string* {
      const auto* group = text_member(entry, "group");
      return group && !group->empty() ? group : nullptr;
    };
    for (std::size_t i = 0; i < replaced_.size(); ++i) {
      if (replaced_[i]) continue;
      const auto* group = group_of(entries_[i]);
      const auto* status = text_member(entries_[i], "status");
      if (group && status && *status == "on") groups_on.insert(*group);
    }
    for (std::size_t i = 0; i < replaced_.size(); ++i) {
      if (!replaced_[i]) continue;
      const auto* group = group_of(entries_[i]);
      const auto* status = text_member(entries_[i], "status");
      if (!group || !status || *status != "on") continue;
      // insert reports false when the group already has an entry that is on; otherwise this entry
      // claims the group and stays on.
      if (!groups_on.insert(*group).second) entries_[i]["status"] = "off";
    }
  }

  // Stored entries keep their places and new ones go to the end; nothing is removed, so the
  // indexes held elsewhere stay valid.
  Json entries_;
  ImportMode mode_;
  std::vector<bool> replaced_;  // per stored entry
  std::unordered_set<std::string> ids_;
  std::unordered_map<std::string, std::size_t> by_id_;
  std::unordered_map<std::string, std::size_t> by_name_;
  NameCounts names_;
  std::vector<Item> items_;
  OrderedJson added_ = OrderedJson::array();
  OrderedJson replaced_ids_ = OrderedJson::array();
  OrderedJson skipped_ = OrderedJson::array();
  OrderedJson item_list_ = OrderedJson::array();
};

Result<ImportMode> mode_of(const std::string& mode) {
  if (mode == "append") return ImportMode::Append;
  if (mode == "replace") return ImportMode::Replace;
  return fail("不支持的导入方式: " + mode);
}

std::string count_line(const ImportPlan& plan) {
  return "导入完成: 添加 " + std::to_string(plan.answer["added"].size()) + " 个, 替换 " +
         std::to_string(plan.answer["replaced"].size()) + " 个, 跳过 " +
         std::to_string(plan.answer["skipped"].size()) + " 个";
}

}  // namespace

// The file's order matters: an earlier element gets the first claim on a stored entry, an id or a
// name.
ImportPlan plan_import(Json stored, const Json& imported, ImportMode mode) {
  Planner planner(std::move(stored), mode);
  for (const Json& element : imported) planner.take(element);
  return planner.finish();
}

Result<OrderedJson> import_entries(const Context& context, const std::string& file_path,
                                   const std::string& mode, bool dry_run) {
  const auto how = mode_of(mode);
  if (!how) return fail(how.error());
  // The file is read and parsed before the lock is taken, so saves need not wait for it.
  const auto text = read_import_file(file_path);
  if (!text) return fail(text.error());
  const auto imported = entries_of_import_text(*text, file_path);
  if (!imported) return fail(imported.error());

  // Takes no folder lock and saves nothing. Newly made ids in this answer are random, so a later
  // real import reports different ones.
  if (dry_run) {
    auto store = load_entry_list(context);
    if (!store) return fail(store.error());
    return plan_import(std::move(store->entries), *imported, *how).answer;
  }

  const FolderLock lock(entry_store_lock_folder(context));
  // Taken before the list is read and under the lock, so that it belongs to the data.json the list
  // came from if that list is kept unchanged.
  const auto identity = identity_of_path(data_json_path(context));
  auto store = take_entry_list(context);
  if (!store) return fail(store.error());
  ImportPlan plan = plan_import(std::move(store->entries), *imported, *how);
  if (!plan.changed) {
    // Nothing to store: the list stays the one data.json holds.
    if (identity && !store->unread) keep_entry_list(context, *identity, std::move(plan.entries));
    return plan.answer;
  }
  // Done before the save, so data.json and the hosts file get the same text. A config that cannot
  // be read leaves the lines as they are.
  if (const auto config = read_config(context); config && config->advanced.removeDuplicates) {
    remove_duplicate_lines(plan.entries);
  }
  // Must come before the save replaces data.json; if the backup fails, the import ends with
  // nothing saved.
  if (auto kept = keep_unread_store(context, *store); !kept) return fail(kept.error());
  FileIdentity saved_as;
  if (auto saved = save_data_json(context, plan.entries, &saved_as); !saved) {
    return fail(own_file_error(saved.error(), data_json_path(context)));
  }
  (void)append_log(context, count_line(plan) + ": " + file_path);
  (void)append_log(context, "data.json文件写入成功");
  // The entries are already saved at this point, so a failed hosts write does not fail the import:
  // it is reported beside the counts as "hostsError".
  const auto applied = apply_system_hosts(context, plan.entries);
  // Moves the list away, so it has to follow the hosts write that reads it.
  keep_entry_list(context, saved_as, std::move(plan.entries));
  if (!applied) plan.answer["hostsError"] = applied.error();
  return plan.answer;
}

}  // namespace zun
