#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "file_io.h"
#include "result.h"

namespace zun {

// How the system hosts file is put in place with whatever rights the process has: the plain
// write, the hosts helper and the benchmarks share these rules.

// Whether the file can only be rewritten in place: a file mounted on its own, or from another
// file system than its directory's, cannot be renamed over.
bool only_in_place(const std::string& target);

// A replacement of the hosts file made ready ahead of its turn (while data.json is written): the
// new file beside the target that replace_hosts_file makes, with the whole text, flushed to disk.
// replace_hosts_file puts it in the target's place when it is handed it with the same text and
// the target is still the file it was made for (the same file, owner, mode and change time);
// otherwise it is dropped unused, and an unnamed one leaves nothing behind.
class PreparedHostsFile {
 public:
  // nullopt where the file cannot be replaced in one step (see replace_hosts_file).
  static std::optional<PreparedHostsFile> prepare(const std::string& target, std::string_view text);

 private:
  friend std::optional<Result<void>> replace_hosts_file(const std::string&, std::string_view,
                                                        std::optional<PreparedHostsFile>);
  PreparedHostsFile(std::string target, const struct stat& seen, SiblingTempFile file,
                    std::size_t size);
  // The same, not flushed yet.
  static std::optional<PreparedHostsFile> make(const std::string& target, std::string_view text);
  // Whether `target`, to receive `size` bytes, is still the file this one was made for.
  bool serves(const std::string& target, std::size_t size) const;

  std::string target_;
  struct stat seen_;
  SiblingTempFile file_;
  std::size_t size_;
};

// The file replaced in one step: the text goes to a new file beside it with the old file's owner,
// mode, SELinux label and other extended attributes, and is renamed over it. nullopt when that
// cannot be done and the caller should write in place. `prepared`, made from the same text, is
// used instead of a new file when it still serves.
std::optional<Result<void>> replace_hosts_file(
    const std::string& target, std::string_view text,
    std::optional<PreparedHostsFile> prepared = std::nullopt);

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
