#pragma once

#include <string>
#include <vector>

#include "data_dir.h"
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
Result<void> write_data_json(const Context& context, const Json& data);

// The name for a copy of the entry `name` that keeps another program's text, unused among `names`.
std::string kept_copy_name(const std::vector<std::string>& names, const std::string& name);

// A new entry id: a random version 4 UUID in lower case.
std::string new_entry_id();

// Removes every entry whose `id` is this string.
Result<void> delete_data_json_cmd(const Context& context, const std::string& id);

}  // namespace zun
