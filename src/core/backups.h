#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// What ZUN keeps before it replaces something it did not write itself, in the data directory's
// backup folder:
//   hosts.original                         the system hosts file as it was before ZUN first
//                                          replaced it; never overwritten
//   history/hosts-YYYYMMDDTHHMMSSZ         the texts ZUN wrote there (UTC time of the write)
//   external/hosts-YYYYMMDDTHHMMSSZ        the file as someone else left it, found before a write
//   data.json.unreadable-YYYYMMDDTHHMMSSZ  a store that could not be read, before a save replaced
//   it
// The folder appears when first needed. Files are the owner's alone (0600, folders 0700): they may
// name private hosts. The writers run under the entry store's folder lock, held by their callers;
// times come in as arguments so that the rules below can be tested without waiting.

using BackupClock = std::chrono::system_clock;

// The newest versions kept in history/ and in external/ each.
inline constexpr std::size_t kKeptVersions = 30;
// A write this soon after the newest history version replaces it: a burst of saves is one version.
inline constexpr std::chrono::seconds kBurstWindow{60};

std::string backup_dir_path(const Context& context);

// "YYYYMMDDTHHMMSSZ", the UTC second of `when`; and back, nullopt for any other text.
std::string backup_stamp(BackupClock::time_point when);
std::optional<BackupClock::time_point> parse_backup_stamp(std::string_view stamp);
// "YYYY-MM-DDTHH:MM:SSZ", the UTC second of `when`.
std::string utc_time_text(BackupClock::time_point when);

// Before a write of the system hosts file, given its current bytes: keeps them as hosts.original
// when that does not exist yet, and in external/ when they differ from the newest history version
// (nothing when there is no history yet). Tries both; the error is the first failure's.
Result<void> keep_hosts_before_write(const Context& context, std::string_view current,
                                     BackupClock::time_point now);

// After a successful write of the system hosts file: keeps the text in history/, unless it equals
// the newest version there. A newest version less than kBurstWindow old is replaced; beyond
// kKeptVersions the oldest go.
Result<void> keep_written_hosts(const Context& context, std::string_view text,
                                BackupClock::time_point now);

// Whether keeping the hosts file before a write is known to find nothing to keep, without reading
// it: the file still has the identity it had just after this process last wrote it and kept it in
// history/ (see remember_written_hosts), hosts.original exists, and the newest history version is
// still that copy. The file then holds the newest history version's text.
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

// The text of one kept file, named as list_backups names it. A name that is absolute, holds "..",
// names a folder or leads out of the backup folder is refused without opening anything.
Result<std::string> read_backup(const Context& context, const std::string& name);

}  // namespace zun
