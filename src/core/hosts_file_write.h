#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace zun {

// How the system hosts file is put in place with whatever rights the process has: the plain
// write, the hosts helper and the benchmarks share these rules.

// Whether the file can only be rewritten in place: a file mounted on its own, or from another
// file system than its directory's, cannot be renamed over.
bool only_in_place(const std::string& target);

// The file replaced in one step: the text goes to a new file beside it with the old file's owner,
// mode, SELinux label and other extended attributes, and is renamed over it. nullopt when that
// cannot be done and the caller should write in place.
std::optional<Result<void>> replace_hosts_file(const std::string& target, std::string_view text);

// Rewrites the file in place (creating it when missing); when the write fails midway, the old text
// is put back before the error is answered.
Result<void> write_in_place_restoring(const std::string& target, std::string_view text);

// Replaces the file at `path` (following a symbolic link to its target) with `text`: by rename
// where the file allows, otherwise in place with the old text put back on failure. The error is
// the operating system's text of the in-place attempt.
Result<void> write_system_hosts_file(const std::string& path, std::string_view text);

// Seams for tests, never set by the programs.
struct HostsWriteTestHooks {
  // Every write goes in place, as for a hosts file mounted on its own.
  bool in_place_only = false;
  // The plain write is refused for lack of rights, as for a user who cannot write the file.
  bool refuse_plain_write = false;
};
inline HostsWriteTestHooks hosts_write_test_hooks;

}  // namespace zun
