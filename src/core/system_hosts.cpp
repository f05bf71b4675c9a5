#include "system_hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "activity_log.h"
#include "backups.h"
#include "file_io.h"
#include "folder_lock.h"
#include "hosts_text.h"
#include "os_error.h"
#include "privileged_shell.h"
#include "saved_password.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {
namespace {

constexpr const char* kSelinuxAttribute = "security.selinux";

// Unnamed where the file system allows it, so that a writer killed before the rename leaves no file
// beside the hosts file; otherwise named.
Result<SiblingTempFile> create_temp_beside(const std::string& target) {
  auto unnamed = SiblingTempFile::create_unnamed(target, 0600);
  if (unnamed) return unnamed;
  return SiblingTempFile::create(target, 0600);
}

// The atomic replacement; nullopt when it could not be done and the caller should write in place.
std::optional<Result<void>> replace_hosts_file(const std::string& target, std::string_view text) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // A file mounted from another file system (as containers provide /etc/hosts) cannot be renamed
  // over; don't leave a temporary file behind in its directory trying.
  struct stat dir {};
  if (::stat(parent_directory(target).c_str(), &dir) != 0 || dir.st_dev != st.st_dev) {
    return std::nullopt;
  }
  auto temp = create_temp_beside(target);
  if (!temp) return std::nullopt;
  const int fd = temp->fd();
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 && (st.st_uid != ::geteuid())) return std::nullopt;
  if (::fchmod(fd, st.st_mode & 07777) != 0) return std::nullopt;
  char label[512];
  const ssize_t label_size = ::getxattr(target.c_str(), kSelinuxAttribute, label, sizeof label);
  if (label_size > 0 &&
      ::fsetxattr(fd, kSelinuxAttribute, label, static_cast<std::size_t>(label_size), 0) != 0) {
    return std::nullopt;
  }
  if (!temp->write_all(text)) return std::nullopt;
  if (!temp->commit()) return std::nullopt;
  return Result<void>{};
}

// What the fallback paths answer when the plain operation was refused: the stored password's
// outcome, or "Permission denied" when none is usable.
template <class T, class WithPassword>
Result<T> with_stored_password(const Context& context, WithPassword use) {
  const auto password = load_saved_password(context);
  if (!password) {
    if (password.error().find(kNoSavedPasswordText) != std::string::npos) {
      return fail(kPermissionDeniedText);
    }
    return fail(password.error());
  }
  if (password->empty()) return fail(kPermissionDeniedText);
  Result<T> outcome = use(*password);
  if (!outcome && outcome.error() == kWrongPasswordText) {
    // sudo no longer takes the stored password: forget it so the user is asked again instead of
    // spending a failed attempt on every save.
    forget_saved_password(context);
    return fail(kPermissionDeniedText);
  }
  return outcome;
}

// "sudo -S cat" of the file: its bytes, whatever they are.
Result<std::string> read_hosts_bytes_with_sudo(const std::string& hosts_path,
                                               std::string_view password) {
  const std::string command = "sudo -S cat '" + quote_for_shell(hosts_path) + "'";
  const auto output = run_with_password(command, password);
  if (!output) return fail(output.error());
  if (!output->success()) {
    const std::string failure =
        command_failure_text(output->standard_error, output->standard_output);
    if (is_password_error(failure)) return fail(kWrongPasswordText);
    return fail("读取文件失败: " + failure);
  }
  return output->standard_output;
}

// The system hosts file's bytes before a write, as this user reads them; a missing file is empty.
Result<std::string> hosts_bytes_before_write(const Context& context) {
  auto bytes = read_file_bytes(context.hosts_path);
  if (!bytes && bytes.error() == os_error_text(ENOENT)) return std::string();
  return bytes;
}

// Keeps what the file held before a write (the original, an outside change), read as this user.
// A failure to keep never stops the write; the next write tries again.
void keep_before_write(const Context& context, const Result<std::string>& before) {
  if (before) (void)keep_hosts_before_write(context, *before, BackupClock::now());
}

// The same when this user may not read the file: through sudo with the password at hand. Only a
// password that sudo refuses comes back, as the write would be refused the same way.
Result<void> keep_before_write_with_sudo(const Context& context, const Result<std::string>& before,
                                         std::string_view password) {
  if (before || !is_permission_error(before.error())) return {};
  const auto bytes = read_hosts_bytes_with_sudo(context.hosts_path, password);
  if (!bytes) {
    if (bytes.error() == kWrongPasswordText) return fail(kWrongPasswordText);
    return {};
  }
  (void)keep_hosts_before_write(context, *bytes, BackupClock::now());
  return {};
}

Result<void> write_with_sudo_and_keep(const Context& context, const std::string& text,
                                      std::string_view password) {
  auto written = write_hosts_with_sudo(context, text, context.hosts_path, password);
  if (written) (void)keep_written_hosts(context, text, BackupClock::now());
  return written;
}

Result<void> write_hosts_text(const Context& context, const std::string& text) {
  // The file as this process last wrote it needs no reading: it is the newest history version.
  Result<std::string> before = std::string();
  if (!nothing_to_keep_before_write(context)) {
    before = hosts_bytes_before_write(context);
    keep_before_write(context, before);
  }
  const auto written = write_system_hosts_file(context.hosts_path, text);
  if (written) {
    if (keep_written_hosts(context, text, BackupClock::now())) remember_written_hosts(context);
    (void)append_log(context, "系统hosts文件写入成功");
    return {};
  }
  if (!is_permission_error(written.error())) return written;
  return with_stored_password<void>(context, [&](const std::string& password) -> Result<void> {
    if (auto kept = keep_before_write_with_sudo(context, before, password); !kept) return kept;
    return write_with_sudo_and_keep(context, text, password);
  });
}

}  // namespace

Result<void> write_system_hosts_file(const std::string& path, std::string_view text) {
  const std::string target = resolve_target(path);
  if (auto replaced = replace_hosts_file(target, text)) return *replaced;
  return write_file_in_place(target, text);
}

Result<void> apply_system_hosts(const Context& context) {
  const FolderLock lock(entry_store_lock_folder(context));
  const auto text = compose_hosts_text(context);
  if (!text) return fail(text.error());
  return write_hosts_text(context, *text);
}

Result<void> apply_system_hosts(const Context& context, const Json& saved_entries) {
  return write_hosts_text(context, compose_hosts_text_from(saved_entries));
}

Result<void> write_hosts_with_sudo(const Context& context, std::string_view text,
                                   const std::string& hosts_path, std::string_view password) {
  const std::string temp = hosts_temp_path(context);
  if (auto written = write_file_in_place(temp, text); !written) {
    return fail("创建临时文件失败: " + written.error());
  }
  const std::string command =
      "sudo -S cp '" + quote_for_shell(temp) + "' '" + quote_for_shell(hosts_path) + "'";
  const auto output = run_with_password(command, password);
  if (!output) return fail(output.error());
  if (output->success()) return {};
  const std::string failure = command_failure_text(output->standard_error, output->standard_output);
  if (is_password_error(failure)) return fail(kWrongPasswordText);
  return fail("权限验证失败: " + failure);
}

Result<std::string> read_hosts_with_sudo(const std::string& hosts_path, std::string_view password) {
  auto bytes = read_hosts_bytes_with_sudo(hosts_path, password);
  if (bytes && !is_valid_utf8(*bytes)) {
    return fail(std::string("解析文件内容失败: ") + kInvalidUtf8Message);
  }
  return bytes;
}

namespace {

// The password command's write; the caller holds the entry store's folder lock.
Result<void> write_with_password_locked(const Context& context, std::string_view password) {
  const auto text = compose_hosts_text(context);
  if (!text) return fail(text.error());
  const auto before = hosts_bytes_before_write(context);
  // As a text: bytes that are not UTF-8, or that cannot be read, compare as an empty file.
  const std::string_view current =
      before && is_valid_utf8(*before) ? std::string_view(*before) : std::string_view();
  if (trim_unicode_space(current) == trim_unicode_space(*text)) {
    (void)append_log(context, "hosts文件内容未变化，跳过写入");
    return {};
  }
  const auto check = run_with_password("sudo -S -v", password);
  if (!check) {
    (void)append_log(context, "密码验证失败: " + check.error());
    return fail(check.error());
  }
  if (!check->success()) {
    const std::string failure = command_failure_text(check->standard_error, check->standard_output);
    const std::string error =
        is_password_error(failure) ? std::string(kWrongPasswordText) : "密码验证失败: " + failure;
    (void)append_log(context, "密码验证失败: " + error);
    return fail(error);
  }
  (void)append_log(context, "密码验证成功");
  // The typed password has just been taken; should sudo refuse it now, the write says so.
  keep_before_write(context, before);
  (void)keep_before_write_with_sudo(context, before, password);
  if (auto written = write_with_sudo_and_keep(context, *text, password); !written) {
    (void)append_log(context, "使用密码验证写入hosts文件失败: " + written.error());
    return written;
  }
  (void)append_log(context, "系统hosts文件写入成功（使用密码验证）");
  return {};
}

}  // namespace

Result<void> write_system_hosts_file_with_password(const Context& context,
                                                   std::string_view password) {
  if (password.empty()) return fail("密码不能为空");
  // From the read of data.json through the check to the copy into place: another process's save
  // in between would otherwise be overwritten with this older list.
  const FolderLock lock(entry_store_lock_folder(context));
  return write_with_password_locked(context, password);
}

Result<void> write_hosts_and_save_password(const Context& context, std::string_view password) {
  if (password.empty()) return fail("密码不能为空");
  // One hold over both steps: no other process's save comes between the write and the storing.
  const FolderLock lock(entry_store_lock_folder(context));
  if (auto written = write_with_password_locked(context, password); !written) return written;
  return save_password_locked(context, password);
}

Result<std::string> read_file(const Context& context) {
  auto text = read_text_file(context.hosts_path);
  if (text) return text;
  if (!is_permission_error(text.error())) {
    return fail("读取hosts文件失败: " + text.error() + " - 路径: " + context.hosts_path);
  }
  return with_stored_password<std::string>(context, [&](const std::string& password) {
    return read_hosts_with_sudo(context.hosts_path, password);
  });
}

}  // namespace zun
