#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "managed_block.h"
#include "result.h"
#include "text_digest.h"

namespace zun {

// What ZUN keeps before it replaces something it did not write itself, in the data directory's
// backup folder:
//   hosts.original                         the system hosts file as it was before ZUN first
//                                          wrote it; taken once, never again (not even when the
//                                          user deleted it)
//   history/hosts-STAMP                    the texts ZUN wrote there
//   external/hosts-STAMP                   the file as someone else left it, found before a write
//   data.json.unreadable-STAMP             a store that could not be read, before a save replaced
//                                          it
//   hosts.last-write                       not a backup: the record of ZUN's last write of the
//                                          hosts file (its size and digest, its history version,
//                                          when it was written and when its burst began)
// STAMP is the UTC second the file was kept, "YYYYMMDDTHHMMSSZ", followed by "-001", "-002", …
// for the second and later files of one second. A new file is never named before the newest of
// its folder (a clock set back reuses that one's second with the next number), so names sort in
// the order the files were kept, and none ever replaces another.
// The folder appears when first needed. Files are the owner's alone (0600, folders 0700): they may
// name private hosts. The writers run under the entry store's folder lock, held by their callers;
// times come in as arguments so that the rules below can be tested without waiting.

using BackupClock = std::chrono::system_clock;

// The newest versions kept in history/ and in external/ each.
inline constexpr std::size_t kKeptVersions = 30;
// A burst of writes keeps one version: a text replaces the last one ZUN wrote when that was
// written less than kBurstPause earlier and its burst began less than kBurstLength earlier.
inline constexpr std::chrono::seconds kBurstPause{10};
inline constexpr std::chrono::seconds kBurstLength{60};

std::string backup_dir_path(const Context& context);

// "YYYYMMDDTHHMMSSZ", the UTC second of `when`; and back, nullopt for any other text.
std::string backup_stamp(BackupClock::time_point when);
std::optional<BackupClock::time_point> parse_backup_stamp(std::string_view stamp);
// "YYYY-MM-DDTHH:MM:SSZ", the UTC second of `when`.
std::string utc_time_text(BackupClock::time_point when);

// The record of ZUN's last write of the hosts file (see above).
std::string hosts_last_write_path(const Context& context);
// Whether ZUN has written the hosts file before: the record exists, or a history version does.
bool hosts_written_before(const Context& context);

// Whether `text` is ZUN's last write of the hosts file: by the record, without one by the newest
// history version; false when there is neither.
bool is_last_written_hosts(const Context& context, std::string_view text);
// The text of ZUN's last write of the hosts file, from its history version; nullopt when it is
// not kept or cannot be read.
std::optional<std::string> last_written_hosts_text(const Context& context);
std::string hosts_original_path(const Context& context);

// Before a write of the system hosts file, given its current bytes: keeps them as hosts.original
// when ZUN has never written the file, and in external/ when they differ from the text of ZUN's
// last write (by the record; without one, from the newest history version; nothing when there is
// neither), as keeps_outside_copy rules for the write's scope, unless they are the text of a write
// that was announced but not recorded (see announce_hosts_write). Tries both; the error is the
// first failure's.
Result<void> keep_hosts_before_write(const Context& context, std::string_view current,
                                     BackupClock::time_point now,
                                     WriteScope scope = WriteScope::File);

// Whether the text is the one of ZUN's last write of the hosts file (by the record; without one,
// the newest history version).
bool last_hosts_write_holds(const Context& context, std::string_view text);

// A kept text with this size and digest (the last written version, the newest of history/ and of
// external/, hosts.original), if one is there.
std::optional<std::string> kept_hosts_text(const Context& context, const TextSummary& summary);

// After a successful write of the system hosts file: records the write and keeps the text in
// history/, unless it equals the version of ZUN's last write. Within a burst (see kBurstPause) the
// text replaces that version; beyond kKeptVersions the oldest go. Also removes what killed
// writers left in the backup folders.
Result<void> keep_written_hosts(const Context& context, std::string_view text,
                                BackupClock::time_point now);

// Whether keeping the hosts file before a write is known to find nothing to keep, without reading
// it: the file still has the identity it had just after this process last wrote it and kept it in
// history/ (see remember_written_hosts), and the newest history version is still that copy. The
// file then holds the newest history version's text.
bool nothing_to_keep_before_write(const Context& context);
// Records what the check above compares, after a write of the hosts file that keep_written_hosts
// kept. Another writer coming in between the write and this call would go unnoticed by the next
// write's keeping, as it would a moment earlier.
void remember_written_hosts(const Context& context);

// Keeps the bytes of a data.json that could not be read; answers the kept file's path inside the
// data directory ("backup/data.json.unreadable-…").
Result<std::string> keep_unreadable_data_json(const Context& context, std::string_view bytes,
                                              BackupClock::time_point now);

// The kept files, newest first, as {"name", "time", "size"}: the path inside the backup folder,
// the UTC time (the modification time for hosts.original, the stamp in the name for the others)
// and the size in bytes. An empty array while there is no backup folder.
Result<OrderedJson> list_backups(const Context& context);

// The text of one kept file, named as list_backups names it; each byte that is not part of valid
// UTF-8 comes back as U+FFFD (files are kept byte for byte). Errors name the kept file. A name that
// is absolute, holds "..", names a folder or leads out of the backup folder is refused without
// opening anything.
Result<std::string> read_backup(const Context& context, const std::string& name);

}  // namespace zun
