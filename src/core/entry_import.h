#pragma once

#include <cstdint>
#include <string>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// How imported entries meet the stored ones. Nothing stored is ever deleted.
enum class ImportMode : std::uint8_t {
  // Every entry is added as new: a new id where its id is taken, its name made unique with
  // " (2)", " (3)"… where the name is taken.
  Append,
  // An entry replaces the stored entry with the same id, or else the same name, in its place and
  // with its switch; the rest are added as in Append.
  Replace,
};

// What an import does to the stored list, worked out without touching any file.
struct ImportPlan {
  Json entries;          // the list to store
  OrderedJson answer;    // {"added", "replaced", "skipped", "entries"}
  bool changed = false;  // whether anything was added or replaced
};

// Merges `imported` (elements as the file gave them) into `stored`. Added entries are switched
// off; a replacing entry keeps the switch of the one it replaces, unless another entry of its
// group is on already, so that a group keeps at most one entry on. An element that is no entry
// (not an object, no text name, no text content) is skipped with its reason.
//
// The answer lists the ids added and replaced, {"name", "reason"} per skipped element, and, in
// the file's order, one {"action": "add" | "replace" | "skip", "name", "id", "status",
// "replaces" (the replaced entry's name), "reason"} per element: what a preview shows.
ImportPlan plan_import(Json stored, const Json& imported, ImportMode mode);

// The command: reads the file (see import_file.h), merges its entries into data.json under the
// store's folder lock in one save, logs and rewrites the system hosts file as any save does.
// `mode` is "append" or "replace". With `dry_run` it answers the same and changes nothing.
// When the entries were stored but the system hosts file could not be written, the answer
// carries that error as "hostsError".
Result<OrderedJson> import_entries(const Context& context, const std::string& file_path,
                                   const std::string& mode, bool dry_run);

}  // namespace zun
