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
// The error is the operating system's text of the in-place attempt.
Result<void> write_system_hosts_file(const std::string& path, std::string_view text);

// Rewrites the system hosts file from the enabled entries: plainly, or through sudo with the
// stored password when the system refuses. "Permission denied" when no usable password is stored.
// Holds the entry store's folder lock throughout.
Result<void> apply_system_hosts(const Context& context);
// The same for the entry list that the caller has just saved to data.json, sparing a second read
// of a large store; the caller holds the entry store's folder lock, so the file holds exactly this
// list.
Result<void> apply_system_hosts(const Context& context, const Json& saved_entries);

// Copies the text over `hosts_path` with "sudo -S cp" through tmp/hosts_temp.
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

inline constexpr const char* kPermissionDeniedText = "Permission denied";
inline constexpr const char* kWrongPasswordText = "密码错误";

}  // namespace zun
