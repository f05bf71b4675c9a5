#pragma once

#include <functional>
#include <optional>
#include <string>

#include "data_dir.h"
#include "file_io.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// The host entries in data/data.json, read afresh on every call. A missing, unreadable, non-UTF-8
// or blank file is the empty list; text that does not parse fails with "解析JSON失败: ".
Result<Json> load_data_json(const Context& context);

// What a change of the store starts from: the entries as load_data_json reads them and, when a
// file that is not blank was taken as the empty list because it could not be read as text, its
// bytes (or why they could not be read), to be kept before a save replaces them.
struct StoreContents {
  Json entries;
  std::optional<Result<std::string>> unread;
  // From take_entry_list, when the file changed since this process last saved it: the list as
  // it was then.
  std::optional<Json> previous = std::nullopt;
};
Result<StoreContents> load_data_json_for_change(const Context& context);

inline constexpr const char* kNotAnArrayText = "data.json 不是有效的数组格式";

// The same, for the callers that need a list (the changing commands, the hosts text): a value
// that is not an array fails with kNotAnArrayText.
Result<StoreContents> load_entry_list(const Context& context);

// The list a change starts from, as load_entry_list reads it; or, while data.json is still the
// file this process last saved (see keep_entry_list), that list, without reading the file again.
// The caller holds the store's folder lock.
Result<StoreContents> take_entry_list(const Context& context);

// Writes the value in the store's pretty, sorted layout and replaces the file in one step, so a
// concurrent reader sees the old or the new list. Does not create a missing directory. `saved`,
// when given, receives the identity of the file written. The caller holds the store's folder
// lock: temporary files that killed writers left beside data.json go first. `before_commit`, when
// given, runs once the new bytes are written and flushed to disk, before they take data.json's
// place.
Result<void> save_data_json(const Context& context, const Json& value,
                            FileIdentity* saved = nullptr,
                            const std::function<void()>& before_commit = {});

// Keeps the list just saved for the next change, under the store's folder lock.
void keep_entry_list(const Context& context, const FileIdentity& saved, Json entries);

// The stored value as compact JSON text ("[]" for an empty store).
Result<std::string> get_data_json(const Context& context);

// Why data.json holds text that cannot be read as the list, or nothing when it reads as one (a
// missing or blank file is the empty list): {"path", "error"}, and "backup", the folder a save
// keeps the file's bytes in before replacing them, where a save would do so.
Result<OrderedJson> check_data_json(const Context& context);

}  // namespace zun
