#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data_dir.h"
#include "entry_store.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// The two commands that change the entry store; each saves data.json, logs, and then rewrites the
// system hosts file, answering with that rewrite's outcome. Callers run them one at a time, in the
// order they were issued (the command bridge's writer queue); across processes each holds the entry
// store's folder lock from its read of data.json to its last write.

// Replaces the first entry with the same `id` (JSON equality; none counts as null) or appends.
// When another program changed that entry's text since this process last saved the list,
// its text is not lost: it is appended as an entry of its own, switched off, named by
// kept_copy_name.
// With `keep_fetched`, a remote entry whose stored address is the one saved keeps the text and
// the refresh bookkeeping stored with it: a save made while a fetch runs never writes back an
// older text than the one the fetch stored.
Result<void> write_data_json(const Context& context, Json data, bool keep_fetched = false);

// An entry may carry a group (a non-empty text in its member "group"): a save that leaves it on
// switches every other entry of that group off, in the same save.

// Switches the entry whose `id` is this string "on" or "off", as a save of that entry with the new
// status would; every other member stays as stored.
Result<void> switch_entry(const Context& context, const std::string& id, const std::string& status);

// The name for a copy of the entry `name` that keeps another program's text, unused among `names`.
std::string kept_copy_name(const std::vector<std::string>& names, const std::string& name);

// Before a save replaces a store that could not be read: its bytes go to the backup folder, or the
// save does not happen.
Result<void> keep_unread_store(const Context& context, const StoreContents& store);

// A new entry id: a random version 4 UUID in lower case.
std::string new_entry_id();

// Removes every entry whose `id` is this string.
Result<void> delete_data_json_cmd(const Context& context, const std::string& id);

// What a change of one entry asks for once it has run.
enum class EntryUpdate : std::uint8_t {
  Nothing,       // the entry stays as it was: nothing is written
  Save,          // data.json only
  SaveAndApply,  // data.json, then the system hosts file
};

struct EntryChange {
  bool found = false;
  std::optional<Result<void>> hosts;  // the rewrite of the system hosts file, when one ran
};

// Runs `change` on the first entry whose `id` is this string, under the entry store's folder lock,
// and saves as it asks. The store is read afresh, so the entry is the one on disk now: changed or
// removed since the caller last saw it, or not. Fails only when data.json cannot be read or saved.
Result<EntryChange> change_entry(const Context& context, const std::string& id,
                                 const std::function<EntryUpdate(Json& entry)>& change);

}  // namespace zun
