#pragma once

#include <optional>
#include <string>

#include "file_io.h"
#include "json_text.h"

namespace zun {

// The entry list as this process last saved it, kept in memory so that the next change need not
// read and parse data.json again. It serves only while data.json still has the identity that save
// gave it: a store changed by anyone else (another process, an editor) is always read again. The
// callers hold the store's folder lock.
namespace kept_store {

// The kept list of the store at `path` while the file is still the one saved; the list is handed
// over, so a change that fails leaves nothing stale behind.
std::optional<Json> take(const std::string& path);
void keep(const std::string& path, const FileIdentity& saved, Json entries);

// The same, and when the file changed since, the list as this process last saved it instead:
// what a change tells another writer's edits by.
struct Taken {
  std::optional<Json> current;
  std::optional<Json> previous;
};
Taken take_with_previous(const std::string& path);

}  // namespace kept_store
}  // namespace zun
