/*
 * Keeps a single entry list for the whole process behind a mutex: keep() overwrites the slot, and
 * a take moves the list out as current or previous, depending on whether the file's identity still
 * matches.
 */
#include "kept_store.h"

#include <mutex>

namespace zun {
namespace {

struct Kept {
  std::mutex mutex;
  std::string path;
  FileIdentity identity;
  std::optional<Json> entries;
};

Kept& kept() {
  static Kept instance;
  return instance;
}

}  // namespace

namespace kept_store {

std::optional<Json> take(const std::string& path) {
  return take_with_previous(path).current;
}

Taken take_with_previous(const std::string& path) {
  const auto now = identity_of_path(path);
  Kept& k = kept();
  const std::lock_guard lock(k.mutex);
  Taken taken;
  if (k.entries && k.path == path) {
    if (now && *now == k.identity) {
      taken.current = std::move(k.entries);
    } else {
      taken.previous = std::move(k.entries);
    }
  }
  // A moved-from optional still counts as set, so this reset is what empties the slot. It also
  // drops a list kept for another path.
  k.entries.reset();
  return taken;
}

void keep(const std::string& path, const FileIdentity& saved, Json entries) {
  Kept& k = kept();
  const std::lock_guard lock(k.mutex);
  k.path = path;
  k.identity = saved;
  k.entries = std::move(entries);
}

}  // namespace kept_store
}  // namespace zun
