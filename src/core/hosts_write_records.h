#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_dir.h"
#include "result.h"
#include "text_digest.h"

namespace zun {

// What a writer of the system hosts file leaves in the data directory's tmp folder while its write
// is under way, so that the next command can tell what a killed writer left. The writers and the
// commands that act on these records hold the entry store's folder lock.

// The record of a write in place, tmp/hosts_pending: the hosts path, the size and digest of the
// text the file held before (absent in records of earlier versions), and the complete new text.
// It is put there whole before the first byte of the file is cut, and removed once the file holds
// the text (or holds the old text again).
struct PendingHostsWrite {
  std::string text;
  std::optional<TextSummary> before;
};

std::string pending_hosts_write_path(const Context& context);
Result<void> record_pending_hosts_write(const Context& context, std::string_view text,
                                        std::optional<TextSummary> before);
// The unfinished write of this hosts file, if one is recorded.
std::optional<PendingHostsWrite> pending_hosts_write(const Context& context);
void clear_pending_hosts_write(const Context& context);

// Whether `current` is what a write of `pending`, cut off midway, can leave in the file: the old
// text, a prefix of the new one, or a prefix of the new one followed by the rest of the old one.
// Only then may the write be finished over it; any other text is another program's. A record
// without the old text's summary is finished over any text. `before_text` gives the old text's
// bytes when they are kept somewhere (only a file of the old text's size needs them).
bool cut_off_write_can_leave(std::string_view current, const PendingHostsWrite& pending,
                             const std::function<std::optional<std::string>()>& before_text);

// The announcement of a write, tmp/hosts_next: the size and digest of the text that the hosts file
// is about to receive, recorded before data.json is replaced with the list it is composed from and
// removed once that write has been answered. While it is there, the store may have been replaced
// without the hosts file following it. An announcement that a killed writer left stays in the
// record beside the next one (the newest few), as the file may hold its text.
std::string announced_hosts_write_path(const Context& context);
// Fails only when the record cannot be written; the callers go on regardless.
Result<void> announce_hosts_write(const Context& context, std::string_view text);
// The texts announced, oldest first; empty when there is no readable record.
std::vector<TextSummary> announced_hosts_writes(const Context& context);
void clear_announced_hosts_write(const Context& context);

}  // namespace zun
