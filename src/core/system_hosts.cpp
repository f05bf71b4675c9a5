#include "system_hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "activity_log.h"
#include "after_reply.h"
#include "after_write.h"
#include "backups.h"
#include "block_write.h"
#include "file_io.h"
#include "folder_lock.h"
#include "hosts_file_write.h"
#include "hosts_text.h"
#include "hosts_write_records.h"
#include "os_error.h"
#include "polkit_session.h"
#include "privileged_shell.h"
#include "saved_password.h"
#include "settings_store.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {
namespace {

// Writes the file in place, the new text recorded first (tmp/hosts_pending, with the size and
// digest of the text it replaces). A write that fails midway puts the old text back, which fitted
// before, and removes the record; only when even that fails, or when the old text was itself what
// an interrupted write left (`restore` false), is the record left for the next command. A file
// that cannot be opened is left as it was, with nothing recorded.
Result<void> write_in_place_recorded(const Context& context, const std::string& target,
                                     std::string_view text, bool restore,
                                     const std::string* known_old) {
  int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  // The old text as the caller has just read it (a large file is not held twice), else as read
  // now; unknown for a file this user may write but not read.
  std::optional<std::string> read_now;
  const std::string* old = known_old;
  if (!old) {
    if (auto bytes = read_descriptor(fd)) read_now = std::move(*bytes);
    if (read_now) old = &*read_now;
  }
  const auto before = old ? std::optional(TextSummary::of(*old)) : std::nullopt;
  if (auto recorded = record_pending_hosts_write(context, text, before); !recorded) {
    ::close(fd);
    return recorded;
  }
  Result<void> outcome = rewrite_descriptor(fd, text);
  const bool restored = !outcome && restore && old && rewrite_descriptor(fd, *old);
  if (::close(fd) != 0 && outcome) outcome = fail(os_error_text(errno));
  if (outcome || restored) clear_pending_hosts_write(context);
  return outcome;
}

// The plain write with the program's own rights: replaced in one step where the file allows,
// otherwise in place with the text recorded first.
Result<void> write_hosts_plainly(const Context& context, std::string_view text,
                                 bool restore_on_failure, const std::string* known_old = nullptr,
                                 std::optional<PreparedHostsFile> prepared = std::nullopt) {
  const std::string target = resolve_target(context.hosts_path);
  if (hosts_write_test_hooks.refuse_plain_write) return fail(os_error_text(EACCES));
  if (auto replaced = replace_hosts_file(target, text, std::move(prepared))) return *replaced;
  return write_in_place_recorded(context, target, text, restore_on_failure, known_old);
}

// What the fallback paths answer when the plain operation was refused: the stored password's
// outcome, or "Permission denied" when none is usable.
template <class T, class WithPassword>
Result<T> with_stored_password(const Context& context, WithPassword use) {
  auto password = load_saved_password(context);
  if (!password) {
    if (password.error().find(kNoSavedPasswordText) != std::string::npos) {
      return fail(kPermissionDeniedText);
    }
    return fail(password.error());
  }
  if (password->empty()) return fail(kPermissionDeniedText);
  Result<T> outcome = use(*password);
  ::explicit_bzero(password->data(), password->size());
  if (!outcome && outcome.error() == kWrongPasswordText) {
    // sudo no longer takes the stored password: forget it so the user is asked again instead of
    // spending a failed attempt on every save.
    forget_saved_password(context);
    return fail(kPermissionDeniedText);
  }
  return outcome;
}

// The shell program that puts the copy in place as root. Arguments: the copy, the hosts file, a
// mktemp template beside it, and "replace" or "in-place". Replacing makes a new file beside the
// hosts file with its owner, mode and (where cp knows them) SELinux label and extended
// attributes, fills it, flushes it and renames it over the file, so that the file is never seen
// half written; a failed rename (a file mounted on its own) ends with status 75 and no new file
// left behind, and the caller then writes in place. Writing in place first opens the file without
// cutting it, so that a file that cannot be written is known to be untouched.
constexpr const char* kPutInPlaceScript =
    "s=$1 t=$2; "
    "if [ \"$4\" = replace ]; then "
    "n=$(mktemp \"$3\" 2>/dev/null) || exit 75; "
    "if [ -e \"$t\" ]; then "
    "cp --attributes-only --preserve=all -- \"$t\" \"$n\" 2>/dev/null || "
    "cp -p -- \"$t\" \"$n\" || { rm -f -- \"$n\"; exit 1; }; "
    "else chmod 644 \"$n\"; fi; "
    "cat -- \"$s\" > \"$n\" || { rm -f -- \"$n\"; exit 1; }; "
    "sync \"$n\" 2>/dev/null; "
    "mv -f -- \"$n\" \"$t\" 2>/dev/null && exit 0; "
    "rm -f -- \"$n\"; exit 75; "
    "fi; "
    "true 3<>\"$t\" || exit 76; "
    "cat -- \"$s\" > \"$t\" || exit 1; "
    "sync \"$t\" 2>/dev/null; exit 0";

// Exit statuses of the program: the rename was refused; the file could not even be opened for
// writing in place, so it was left as it was.
constexpr int kRenameRefused = 75;
constexpr int kNotOpened = 76;

bool exited_with(const CommandOutput& output, int status) {
  return WIFEXITED(output.wait_status) && WEXITSTATUS(output.wait_status) == status;
}

std::string put_in_place_command(const std::string& copy, const std::string& target,
                                 const char* mode) {
  const std::string slash = target.substr(0, target.find_last_of('/') + 1);
  const std::string name = target.substr(slash.size());
  const std::string temp_template =
      (slash.empty() ? std::string("./") : slash) + "." + name + ".zun-XXXXXX";
  return std::string("sudo -S -p '' sh -c '") + kPutInPlaceScript + "' zun-hosts '" +
         quote_for_shell(copy) + "' '" + quote_for_shell(target) + "' '" +
         quote_for_shell(temp_template) + "' " + mode;
}

// How a privileged command that ended with a failure status is answered: "密码错误" when sudo
// refused the password, so that a stored one is forgotten; otherwise the command's own text behind
// `prefix`, worded so that the window does not ask for the password again, as sudo took it.
std::string sudo_failure(const CommandOutput& output, const std::string& prefix) {
  std::string failure = command_failure_text(output.standard_error, output.standard_output);
  if (is_refused_password(failure)) return kWrongPasswordText;
  // sudo quotes a command it may not run; the program's text says nothing to the user.
  constexpr std::string_view script = kPutInPlaceScript;
  for (std::size_t at; (at = failure.find(script)) != std::string::npos;) {
    failure.replace(at, script.size(), "…");
  }
  return prefix + without_permission_signal(failure);
}

// "sudo -S cat" of the file: its bytes, whatever they are. sudo prints no prompt (-p ''), so the
// failure text is the command's own or sudo's refusal.
Result<std::string> read_hosts_bytes_with_sudo(const std::string& hosts_path,
                                               std::string_view password) {
  const std::string command = "sudo -S -p '' cat -- '" + quote_for_shell(hosts_path) + "'";
  const auto output = run_with_password(command, password);
  if (!output) return fail(output.error());
  if (!output->success()) return fail(sudo_failure(*output, "读取文件失败: "));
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
void keep_before_write(const Context& context, const Result<std::string>& before,
                       WriteScope scope) {
  if (before) (void)keep_hosts_before_write(context, *before, BackupClock::now(), scope);
}

// The same when this user may not read the file: through sudo with the password at hand. Only a
// password that sudo refuses comes back, as the write would be refused the same way.
Result<void> keep_before_write_with_sudo(const Context& context, const Result<std::string>& before,
                                         std::string_view password, WriteScope scope) {
  if (before || !is_permission_error(before.error())) return {};
  const auto bytes = read_hosts_bytes_with_sudo(context.hosts_path, password);
  if (!bytes) {
    if (bytes.error() == kWrongPasswordText) return fail(kWrongPasswordText);
    return {};
  }
  (void)keep_hosts_before_write(context, *bytes, BackupClock::now(), scope);
  return {};
}

// In block mode, the bytes to write: the composed text in ZUN's block of the file as it is
// (`before`), or as an interrupted write meant it to be (`torn_text`). A file this user may not
// read is read through sudo, with `password` or else the stored one, and `before` then holds it.
Result<std::string> block_mode_bytes(const Context& context, Result<std::string>& before,
                                     const std::optional<std::string>& torn_text,
                                     std::string_view composed,
                                     std::optional<std::string_view> password = std::nullopt) {
  if (torn_text) return block_write_text(context, *torn_text, composed);
  if (!before && is_permission_error(before.error())) {
    if (password) {
      before = read_hosts_bytes_with_sudo(context.hosts_path, *password);
    } else {
      before = with_stored_password<std::string>(context, [&](const std::string& stored) {
        return read_hosts_bytes_with_sudo(context.hosts_path, stored);
      });
    }
    if (!before) return fail(before.error());
  }
  if (!before) {
    return fail("读取hosts文件失败: " + before.error() + " - 路径: " + context.hosts_path);
  }
  return block_write_text(context, *before, composed);
}

Result<void> write_with_sudo_and_keep(const Context& context, const std::string& text,
                                      std::string_view password) {
  auto written = write_hosts_with_sudo(context, text, context.hosts_path, password);
  if (written) (void)keep_written_hosts(context, text, BackupClock::now());
  return written;
}

// What an interrupted write left: nothing, a write that did complete (now kept in history and
// its record removed), a file that may be torn, or a text another program wrote after the cut
// (now kept in external/ and the record removed).
enum class Interrupted { None, Completed, Torn, Outside };

Interrupted settle_interrupted_write(const Context& context,
                                     std::optional<std::string>* pending_text = nullptr) {
  auto pending = pending_hosts_write(context);
  if (!pending) return Interrupted::None;
  const auto current = read_file_bytes(context.hosts_path);
  if (current && *current == pending->text) {
    (void)keep_written_hosts(context, pending->text, BackupClock::now());
    clear_pending_hosts_write(context);
    return Interrupted::Completed;
  }
  const auto old_text = [&] { return kept_hosts_text(context, *pending->before); };
  if (current && !cut_off_write_can_leave(*current, *pending, old_text)) {
    // Never finished over another program's text: it stays, as any outside change.
    (void)keep_hosts_before_write(context, *current, BackupClock::now());
    clear_pending_hosts_write(context);
    return Interrupted::Outside;
  }
  if (pending_text != nullptr) *pending_text = std::move(pending->text);
  return Interrupted::Torn;
}

// Removes the announcement of a write (see announce_hosts_write) when the scope ends: whatever
// the outcome, the write it announced has been answered.
class AnnouncementDone {
 public:
  explicit AnnouncementDone(const Context& context) : context_(context) {}
  ~AnnouncementDone() {
    if (!handed_over_) clear_announced_hosts_write(context_);
  }
  AnnouncementDone(const AnnouncementDone&) = delete;
  AnnouncementDone& operator=(const AnnouncementDone&) = delete;

  // The work that keeps the written text removes the announcement instead, once it has.
  void hand_over() { handed_over_ = true; }

 private:
  const Context& context_;
  bool handed_over_ = false;
};

// After a successful write: the text is kept in the history and the write recorded, once the
// command has been answered (see run_after_reply). Until then the announcement stays, so that a
// process killed in between leaves the file known as ZUN's own.
void keep_after_reply(const Context& context, AnnouncementDone& announced, std::string text) {
  announced.hand_over();
  run_after_reply([context, text = std::move(text)] {
    if (keep_written_hosts(context, text, BackupClock::now())) remember_written_hosts(context);
    clear_announced_hosts_write(context);
  });
}

// Finishes a write that was cut off midway, with the program's rights or the stored password;
// the caller holds the entry store's folder lock. Left for a later command when neither serves.
void finish_interrupted_write(const Context& context) {
  std::optional<std::string> text;
  const Interrupted settled = settle_interrupted_write(context, &text);
  // Another program wrote after the save that was cut off: its text stays, and the write that
  // save owed is dropped with it.
  if (settled == Interrupted::Outside) clear_announced_hosts_write(context);
  if (settled != Interrupted::Torn) return;
  auto written = write_hosts_plainly(context, *text, false);
  if (!written && is_permission_error(written.error())) {
    written = with_stored_password<void>(context, [&](const std::string& password) {
      return write_hosts_with_sudo(context, *text, context.hosts_path, password);
    });
  }
  if (!written) return;
  clear_pending_hosts_write(context);
  (void)keep_written_hosts(context, *text, BackupClock::now());
  start_after_write_command(context);
}

// Whether the setting `advanced.elevation` lets polkit write this file: the helper writes only the
// system hosts file it was built for, so a context that names another file never asks polkit.
bool polkit_may_write(const Context& context) {
  if (context.hosts_path != get_system_hosts_path()) return false;
  const auto config = read_config(context);
  const std::string choice = config ? config->advanced.elevation : std::string(kElevationAuto);
  if (choice == kElevationSudo) return false;
  if (choice == kElevationPolkit) return true;
  return polkit_action_installed() && !find_pkexec().empty();
}

// The text written through zun-hosts-helper, authorised by polkit: in the window's session where
// it keeps one, otherwise by a helper started for this write alone, which may ask on the terminal
// when there is one and no desktop agent answers.
PolkitAnswer write_through_polkit(const Context& context, const std::string& text) {
  if (context.polkit_session) return context.polkit_session->write_hosts(text);
  PolkitSession once(has_controlling_terminal());
  return once.write_hosts(text);
}

// Whether this process last wrote the hosts file in block mode: the lines outside that block are
// not ZUN's, so a write of the whole file reads the file to keep them, even where it could tell
// that the file is as this process left it.
std::atomic<bool> last_write_was_block{false};

Result<void> write_hosts_text(const Context& context, std::string composed,
                              std::optional<PreparedHostsFile> prepared = std::nullopt) {
  AnnouncementDone announced(context);
  // A file left torn by an interrupted write is no one's version: it is not kept as found, and
  // this write, which supersedes the interrupted one, removes its record. Another program's text
  // found in its place has been kept already.
  std::optional<std::string> torn_text;
  const Interrupted settled = settle_interrupted_write(context, &torn_text);
  const bool torn = settled == Interrupted::Torn;
  const WriteScope scope = write_scope(context);
  // The file as this process last wrote it needs no reading: it is the newest history version.
  // In block mode its lines outside the block are always read, as another program may have
  // changed them since.
  Result<std::string> before = std::string();
  bool before_read = false;
  if (!torn && (scope == WriteScope::Block || last_write_was_block ||
                !nothing_to_keep_before_write(context))) {
    before = hosts_bytes_before_write(context);
    before_read = true;
  }
  std::string block_bytes;
  if (scope == WriteScope::Block) {
    auto bytes = block_mode_bytes(context, before, torn_text, composed);
    if (!bytes) return fail(bytes.error());
    block_bytes = std::move(*bytes);
  }
  const std::string& text = scope == WriteScope::Block ? block_bytes : composed;
  if (before_read && settled != Interrupted::Outside) keep_before_write(context, before, scope);
  // Only a write that changes the file's bytes runs the after-write command.
  const bool changes =
      torn || (before_read ? !before || *before != text : !last_hosts_write_holds(context, text));
  // A replacement made ready holds the composed text, which block mode does not write.
  if (scope == WriteScope::Block) prepared.reset();
  const auto written = write_hosts_plainly(
      context, text, !torn, before_read && before ? &*before : nullptr, std::move(prepared));
  if (written) {
    if (torn) clear_pending_hosts_write(context);
    last_write_was_block = scope == WriteScope::Block;
    (void)append_log(context, "系统hosts文件写入成功");
    if (changes) start_after_write_command(context);
    keep_after_reply(context, announced,
                     std::move(scope == WriteScope::Block ? block_bytes : composed));
    return {};
  }
  if (!is_permission_error(written.error())) return written;
  // Nothing to write: the file already holds these bytes, so no password is needed.
  const auto current = before_read && before ? before : read_file_bytes(context.hosts_path);
  if (current && *current == text && path_exists(context.hosts_path)) {
    if (torn) clear_pending_hosts_write(context);
    (void)append_log(context, "hosts文件内容未变化，跳过写入");
    return {};
  }
  if (polkit_may_write(context)) {
    const auto polkit = write_through_polkit(context, text);
    switch (polkit.outcome) {
      case PolkitOutcome::Written:
        if (torn) clear_pending_hosts_write(context);
        last_write_was_block = scope == WriteScope::Block;
        (void)append_log(context, "通过系统授权写入hosts文件");
        // No password is needed any more: none stays on disk.
        if (path_exists(psd_path(context))) forget_saved_password(context);
        if (changes) start_after_write_command(context);
        keep_after_reply(context, announced,
                         std::move(scope == WriteScope::Block ? block_bytes : composed));
        return {};
      case PolkitOutcome::NotAuthorised:
        return fail(kNotAuthorisedText);
      case PolkitOutcome::Failed:
        return fail(polkit.error);
      case PolkitOutcome::Unavailable:
        // No agent to ask, no pkexec or no helper: the stored password serves, as without polkit.
        break;
    }
  }
  auto written_with_sudo =
      with_stored_password<void>(context, [&](const std::string& password) -> Result<void> {
        if (!torn && settled != Interrupted::Outside) {
          if (auto kept = keep_before_write_with_sudo(context, before, password, scope); !kept)
            return kept;
        }
        return write_with_sudo_and_keep(context, text, password);
      });
  // Run by this process, as its user: sudo served the write alone.
  if (written_with_sudo && changes) start_after_write_command(context);
  return written_with_sudo;
}

// After a writer was killed between replacing data.json and writing the hosts file, the store
// composes to another text than the file holds: the composed text is written, as the save would
// have (another program's text found there is kept first). The caller holds the entry store's
// folder lock.
void follow_announced_write(const Context& context) {
  if (announced_hosts_writes(context).empty()) {
    clear_announced_hosts_write(context);
    return;
  }
  auto text = compose_hosts_text(context);
  if (!text) {
    clear_announced_hosts_write(context);
    return;
  }
  const auto current = read_file_bytes(context.hosts_path);
  if (current && *current == *text) {
    // Written, but killed before the write was recorded.
    (void)keep_written_hosts(context, *text, BackupClock::now());
    clear_announced_hosts_write(context);
    return;
  }
  (void)write_hosts_text(context, std::move(*text));
}

}  // namespace

Result<void> apply_system_hosts(const Context& context) {
  const FolderLock lock(entry_store_lock_folder(context));
  auto text = compose_hosts_text(context);
  if (!text) return fail(text.error());
  return write_hosts_text(context, std::move(*text));
}

Result<void> apply_system_hosts(const Context& context, const Json& saved_entries) {
  return write_hosts_text(context, compose_hosts_text_from(saved_entries));
}

Result<void> apply_composed_hosts_text(const Context& context, std::string text,
                                       std::optional<PreparedHostsFile> prepared) {
  return write_hosts_text(context, std::move(text), std::move(prepared));
}

Result<void> write_hosts_with_sudo(const Context& context, std::string_view text,
                                   const std::string& hosts_path, std::string_view password) {
  const std::string temp = hosts_temp_path(context);
  if (auto written = write_file_in_place(temp, text); !written) {
    return fail("创建临时文件失败: " + own_file_error(written.error(), temp));
  }
  const std::string target = resolve_target(hosts_path);
  const bool was_pending = pending_hosts_write(context).has_value();
  if (!only_in_place(target)) {
    const auto output = run_with_password(put_in_place_command(temp, target, "replace"), password);
    if (!output) return fail(output.error());
    if (output->success()) {
      // A torn file left by an earlier write is whole again.
      if (was_pending) clear_pending_hosts_write(context);
      return {};
    }
    if (!exited_with(*output, kRenameRefused)) return fail(sudo_failure(*output, "权限验证失败: "));
  }
  // Only in place: the text is recorded first, so that an interrupted write can be finished.
  // The old text as this user reads it: unknown when it may not be read.
  const auto old = read_file_bytes(target);
  const auto before = old ? std::optional(TextSummary::of(*old)) : std::nullopt;
  if (auto recorded = record_pending_hosts_write(context, text, before); !recorded) return recorded;
  const auto output = run_with_password(put_in_place_command(temp, target, "in-place"), password);
  if (!output) return fail(output.error());
  if (output->success()) {
    clear_pending_hosts_write(context);
    return {};
  }
  const std::string error = sudo_failure(*output, "权限验证失败: ");
  // A refused password, or a file that could not be opened, left the file as it was: the record
  // goes, unless an earlier write left the file torn.
  const bool untouched = error == kWrongPasswordText || exited_with(*output, kNotOpened);
  if (untouched && !was_pending) clear_pending_hosts_write(context);
  return fail(error);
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
  keep_passwords_out_of_core_dumps();
  AnnouncementDone announced(context);
  auto text = compose_hosts_text(context);
  if (!text) return fail(text.error());
  std::optional<std::string> torn_text;
  const Interrupted settled = settle_interrupted_write(context, &torn_text);
  const bool torn = settled == Interrupted::Torn;
  auto before = hosts_bytes_before_write(context);
  const WriteScope scope = write_scope(context);
  if (scope == WriteScope::Block) {
    text = block_mode_bytes(context, before, torn_text, *text, password);
    if (!text) return fail(text.error());
  }
  // As a text: bytes that are not UTF-8, or that cannot be read, compare as an empty file.
  const std::string_view current =
      before && is_valid_utf8(*before) ? std::string_view(*before) : std::string_view();
  if (!torn && trim_unicode_space(current) == trim_unicode_space(*text)) {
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
  if (!torn && settled != Interrupted::Outside) {
    keep_before_write(context, before, scope);
    (void)keep_before_write_with_sudo(context, before, password, scope);
  }
  if (auto written = write_with_sudo_and_keep(context, *text, password); !written) {
    (void)append_log(context, "使用密码验证写入hosts文件失败: " + written.error());
    return written;
  }
  (void)append_log(context, "系统hosts文件写入成功（使用密码验证）");
  // Only a write that changed the file's bytes runs the after-write command.
  if (torn || !before || *before != *text) start_after_write_command(context);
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
  // A write cut off midway is finished, and one that a killed save never began is made, before
  // anyone reads what they left.
  if (path_exists(pending_hosts_write_path(context)) ||
      path_exists(announced_hosts_write_path(context))) {
    const FolderLock lock(entry_store_lock_folder(context));
    finish_interrupted_write(context);
    if (path_exists(announced_hosts_write_path(context))) follow_announced_write(context);
  }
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
