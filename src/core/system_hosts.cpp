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
  auto temp = SiblingTempFile::create(target, 0600);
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

Result<void> write_hosts_text(const Context& context, const std::string& text) {
  const auto written = write_system_hosts_file(context.hosts_path, text);
  if (written) {
    (void)append_log(context, "系统hosts文件写入成功");
    return {};
  }
  if (!is_permission_error(written.error())) return written;
  return with_stored_password<void>(context, [&](const std::string& password) {
    return write_hosts_with_sudo(context, text, context.hosts_path, password);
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
  const std::string command = "sudo -S cat '" + quote_for_shell(hosts_path) + "'";
  const auto output = run_with_password(command, password);
  if (!output) return fail(output.error());
  if (!output->success()) {
    const std::string failure =
        command_failure_text(output->standard_error, output->standard_output);
    if (is_password_error(failure)) return fail(kWrongPasswordText);
    return fail("读取文件失败: " + failure);
  }
  if (!is_valid_utf8(output->standard_output)) {
    return fail(std::string("解析文件内容失败: ") + kInvalidUtf8Message);
  }
  return output->standard_output;
}

namespace {

// The password command's write; the caller holds the entry store's folder lock.
Result<void> write_with_password_locked(const Context& context, std::string_view password) {
  const auto text = compose_hosts_text(context);
  if (!text) return fail(text.error());
  const std::string current = read_text_file(context.hosts_path).value_or(std::string());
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
  if (auto written = write_hosts_with_sudo(context, *text, context.hosts_path, password);
      !written) {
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
