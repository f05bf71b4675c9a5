#pragma once

#include <string>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// Replaces the file at `path` (following a symbolic link to its target) with `text`. The new text
// goes to a sibling temporary file with the old file's mode, owner and SELinux label and is
// renamed over it, so a crash never leaves half a file. Where that cannot be done (no write access
// to the directory, a bind-mounted file, another file system) the file is rewritten in place.
// The error is the operating system's text of the in-place attempt. The commands below go
// further: before they write in place they record the text (tmp/hosts_pending), and the next
// command that writes or reads the file finishes a write that was cut off.
Result<void> write_system_hosts_file(const std::string& path, std::string_view text);

// Rewrites the system hosts file from the enabled entries: plainly, or through sudo with the
// stored password when the system refuses. "Permission denied" when no usable password is stored.
// When the system refuses and the file already holds exactly the text, nothing is written and no
// password is needed. The after-write command runs only when the write changed the file's bytes.
// Holds the entry store's folder lock throughout.
Result<void> apply_system_hosts(const Context& context);
// The same for the entry list that the caller has just saved to data.json, sparing a second read
// of a large store; the caller holds the entry store's folder lock, so the file holds exactly this
// list.
Result<void> apply_system_hosts(const Context& context, const Json& saved_entries);
// The same for the text the caller composed from that list, announced (announce_hosts_write)
// before the list replaced data.json.
Result<void> apply_composed_hosts_text(const Context& context, const std::string& text);

// Puts the text in place of `hosts_path` as root, with one sudo call: copied into tmp/hosts_temp,
// then into a new file beside the hosts file that keeps its owner, mode and SELinux label, and
// renamed over it. Where the file cannot be renamed over (a file mounted on its own), it is
// rewritten in place after the text is recorded. "密码错误" only when sudo refused the password;
// any other failure is the command's own text, without the phrase that makes the window ask for
// the password.
Result<void> write_hosts_with_sudo(const Context& context, std::string_view text,
                                   const std::string& hosts_path, std::string_view password);
Result<std::string> read_hosts_with_sudo(const std::string& hosts_path, std::string_view password);

// The password command up to storing the password: checks the typed password with "sudo -S -v"
// and writes the composed text with it, unless the file already holds that text. Holds the entry
// store's folder lock throughout.
Result<void> write_system_hosts_file_with_password(const Context& context,
                                                   std::string_view password);

// The whole password command: the write above and, once it succeeded, storing the password, under
// one hold of the entry store's folder lock.
Result<void> write_hosts_and_save_password(const Context& context, std::string_view password);

// The system hosts file's text, through sudo with the stored password when reading is refused.
Result<std::string> read_file(const Context& context);

// Seams for tests, never set by the programs.
struct HostsWriteTestHooks {
  // Every write goes in place, as for a hosts file mounted on its own.
  bool in_place_only = false;
  // The plain write is refused for lack of rights, as for a user who cannot write the file.
  bool refuse_plain_write = false;
};
inline HostsWriteTestHooks hosts_write_test_hooks;

inline constexpr const char* kPermissionDeniedText = "Permission denied";
inline constexpr const char* kWrongPasswordText = "密码错误";

}  // namespace zun
