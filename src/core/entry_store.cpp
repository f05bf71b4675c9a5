#include "entry_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backups.h"
#include "file_io.h"
#include "kept_store.h"
#include "os_error.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {

namespace {

// Whether a file that could not be read is one a save would replace with content lost: a regular
// file (a link followed) that is not empty. A missing one or a folder is neither.
bool holds_unread_content(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

Result<StoreContents> load_data_json_for_change(const Context& context) {
  const std::string path = data_json_path(context);
  auto text = read_file_bytes(path);
  if (!text) {
    // A FIFO or a device is no store to take as empty, nor to replace.
    if (special_file_kind(path))
      return fail("无法读取data.json: " + text.error() + " - 路径: " + path);
    StoreContents empty{Json::array(), std::nullopt};
    if (holds_unread_content(path)) empty.unread = fail(text.error());
    return empty;
  }
  if (!is_valid_utf8(*text)) return StoreContents{Json::array(), std::move(*text)};
  const std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return StoreContents{Json::array(), std::nullopt};
  // The bytes are given back as they are read: a large store is not held twice.
  auto value = parse_json_consuming(*text, trimmed);
  if (!value) return fail("解析JSON失败: " + value.error());
  return StoreContents{std::move(*value), std::nullopt};
}

Result<StoreContents> load_entry_list(const Context& context) {
  auto contents = load_data_json_for_change(context);
  if (contents && !contents->entries.is_array()) return fail(kNotAnArrayText);
  return contents;
}

Result<Json> load_data_json(const Context& context) {
  auto contents = load_data_json_for_change(context);
  if (!contents) return fail(contents.error());
  return std::move(contents->entries);
}

Result<StoreContents> take_entry_list(const Context& context) {
  auto kept = kept_store::take_with_previous(data_json_path(context));
  if (kept.current) return StoreContents{std::move(*kept.current), std::nullopt, std::nullopt};
  auto contents = load_entry_list(context);
  if (contents && kept.previous) contents->previous = std::move(kept.previous);
  return contents;
}

Result<void> save_data_json(const Context& context, const Json& value, FileIdentity* saved,
                            const std::function<void()>& before_commit) {
  const std::string path = data_json_path(context);
  remove_stale_temp_files_beside(path, kStaleTempAge);
  // Written into the new file as it is made: a store of a hundred megabytes is never copied whole
  // into one more text first.
  std::string json_error;
  auto replaced = replace_file_atomically_from(
      path,
      [&](SiblingTempFile& file) -> Result<void> {
        Result<void> wrote;
        json_error = write_pretty_json(value, [&](std::string_view piece) {
          wrote = file.write_all(piece);
          return static_cast<bool>(wrote);
        });
        // Flushed before the wait, so that the flush runs beside whatever before_commit waits for
        // (the commit's own flush then finds nothing left to do).
        if (before_commit && wrote && json_error.empty() && ::fsync(file.fd()) != 0) {
          wrote = fail(os_error_text(errno));
        }
        if (before_commit) before_commit();
        if (!json_error.empty()) return fail(json_error);
        return wrote;
      },
      std::nullopt, saved);
  if (!json_error.empty()) return fail("序列化JSON失败: " + json_error);
  // The system's text first, as callers look for it; then where, so that a user can act on it.
  if (!replaced) return fail(replaced.error() + " - 路径: " + path);
  return replaced;
}

void keep_entry_list(const Context& context, const FileIdentity& saved, Json entries) {
  kept_store::keep(data_json_path(context), saved, std::move(entries));
}

Result<std::string> get_data_json(const Context& context) {
  const auto value = load_data_json(context);
  if (!value) return fail(value.error());
  const auto text = to_compact_json(*value);
  if (!text) return fail("序列化JSON失败: " + text.error());
  return *text;
}

Result<OrderedJson> check_data_json(const Context& context) {
  const std::string path = data_json_path(context);
  auto contents = load_entry_list(context);
  OrderedJson report = {{"path", path}};
  if (!contents) {
    report["error"] = contents.error();
  } else if (contents->unread) {
    const Result<std::string>& unread = *contents->unread;
    if (unread) {
      report["error"] = kInvalidUtf8Message;
      report["backup"] = backup_dir_path(context);
    } else {
      report["error"] = unread.error();
    }
  } else {
    return OrderedJson();
  }
  return report;
}

}  // namespace zun
