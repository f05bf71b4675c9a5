#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data_dir.h"
#include "hosts_file_write.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// Rewrites the system hosts file from the enabled entries: plainly, or, when the system refuses,
// through polkit and zun-hosts-helper (as the setting `advanced.elevation` allows), or through
// sudo with the stored password when polkit cannot ask. "Permission denied" when no usable
// password is stored; kNotAuthorisedText when polkit or the user said no.
// When the system refuses and the file already holds exactly the text, nothing is written and no
// password is needed. The after-write command runs only when the write changed the file's bytes.
// Holds the entry store's folder lock throughout.
Result<void> apply_system_hosts(const Context& context);
// The same for the entry list that the caller has just saved to data.json, sparing a second read
// of a large store; the caller holds the entry store's folder lock, so the file holds exactly this
// list.
Result<void> apply_system_hosts(const Context& context, const Json& saved_entries);
// The same for the text the caller composed from that list, announced (announce_hosts_write)
// before the list replaced data.json; `prepared`, when given, holds that text (see
// PreparedHostsFile) and takes the file's place if it still can.
Result<void> apply_composed_hosts_text(const Context& context, std::string text,
                                       std::optional<PreparedHostsFile> prepared = std::nullopt);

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

inline constexpr const char* kPermissionDeniedText = "Permission denied";
inline constexpr const char* kWrongPasswordText = "密码错误";
// polkit refused the write, or the user dismissed its prompt: no password is asked for.
inline constexpr const char* kNotAuthorisedText = "未授权修改 hosts 文件";

// The values of the setting `advanced.elevation`.
inline constexpr const char* kElevationAuto = "auto";
inline constexpr const char* kElevationPolkit = "polkit";
inline constexpr const char* kElevationSudo = "sudo";

}  // namespace zun
