#include "hosts_write_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "file_io.h"
#include "os_error.h"

namespace zun {
namespace {

constexpr std::string_view kPendingHeader = "zun hosts write\n";
constexpr std::string_view kBeforeLabel = "before ";
constexpr std::string_view kAnnouncedHeader = "zun hosts next write\n";
// Announcements of killed writers kept beside the newest one.
constexpr std::size_t kAnnouncedKept = 8;

// A small regular file of the tmp folder, never a link or a pipe; nullopt when there is none.
std::optional<std::string> read_record(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> record;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (auto bytes = read_descriptor(fd)) record = std::move(*bytes);
  }
  ::close(fd);
  return record;
}

// Takes one line off the front of `rest`, without its line feed; nullopt when none is left.
std::optional<std::string_view> take_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

std::optional<std::uint64_t> parse_size(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "SIZE DIGEST", as both records write a text's summary.
std::string summary_text(const TextSummary& summary) {
  return std::to_string(summary.size) + " " + digest_hex(summary.digest);
}

std::optional<TextSummary> parse_summary(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto size = parse_size(text.substr(0, space));
  const auto digest = parse_digest_hex(text.substr(space + 1));
  if (!size || !digest) return std::nullopt;
  return TextSummary{*size, *digest};
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::size_t common_suffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

std::string pending_hosts_write_path(const Context& context) {
  return join_path(tmp_dir_path(context), "hosts_pending");
}

Result<void> record_pending_hosts_write(const Context& context, std::string_view text,
                                        std::optional<TextSummary> before) {
  // What a writer killed while it put an earlier record in place left beside it.
  remove_stale_temp_files(tmp_dir_path(context), "", kStaleTempAge);
  std::string head(kPendingHeader);
  head += context.hosts_path;
  head += '\n';
  if (before) {
    head += kBeforeLabel;
    head += summary_text(*before);
    head += '\n';
  }
  head += std::to_string(text.size());
  head += '\n';
  // Written in two pieces, the head and then the text itself, so that a text of a hundred
  // megabytes is not copied once more to put a few bytes in front of it.
  const std::string path = pending_hosts_write_path(context);
  auto kept = [&]() -> Result<void> {
    auto temp = SiblingTempFile::create_beside(resolve_target(path), 0600);
    if (!temp) return fail(temp.error());
    if (::fchmod(temp->fd(), 0600) != 0) return fail(os_error_text(errno));
    if (auto wrote = temp->write_all(head); !wrote) return wrote;
    if (auto wrote = temp->write_all(text); !wrote) return wrote;
    return temp->commit();
  }();
  if (!kept) return fail("记录hosts文件写入失败: " + own_file_error(kept.error(), path));
  return {};
}

std::optional<PendingHostsWrite> pending_hosts_write(const Context& context) {
  const auto record = read_record(pending_hosts_write_path(context));
  if (!record || !record->starts_with(kPendingHeader)) return std::nullopt;
  std::string_view rest = std::string_view(*record).substr(kPendingHeader.size());
  const auto path = take_line(rest);
  if (!path || *path != context.hosts_path) return std::nullopt;
  PendingHostsWrite pending;
  auto size_line = take_line(rest);
  if (size_line && size_line->starts_with(kBeforeLabel)) {
    pending.before = parse_summary(size_line->substr(kBeforeLabel.size()));
    if (!pending.before) return std::nullopt;
    size_line = take_line(rest);
  }
  if (!size_line || parse_size(*size_line) != rest.size()) return std::nullopt;
  pending.text = std::string(rest);
  return pending;
}

void clear_pending_hosts_write(const Context& context) {
  ::unlink(pending_hosts_write_path(context).c_str());
}

bool cut_off_write_can_leave(std::string_view current, const PendingHostsWrite& pending,
                             const std::function<std::optional<std::string>()>& before_text) {
  const std::string_view text = pending.text;
  const std::size_t same_start = common_prefix(current, text);
  // Cut before the first byte, or anywhere after it: the empty text and the whole one included.
  if (same_start == current.size()) return true;
  if (!pending.before) return true;
  const TextSummary& before = *pending.before;
  if (before.describes(current)) return true;
  // New bytes written over the old ones without cutting the file first keep the old size.
  if (current.size() != before.size) return false;
  const auto old = before_text ? before_text() : std::nullopt;
  if (!old || !before.describes(*old)) return false;
  // The new text up to some point, the old one from there on: the old text's part reaches back at
  // least to where the new one's ends.
  return current.size() - common_suffix(current, *old) <= same_start;
}

std::string announced_hosts_write_path(const Context& context) {
  return join_path(tmp_dir_path(context), "hosts_next");
}

Result<void> announce_hosts_write(const Context& context, std::string_view text) {
  // One still there was a killed writer's: the file may hold its text, which stays ZUN's own.
  std::vector<TextSummary> texts = announced_hosts_writes(context);
  if (texts.size() >= kAnnouncedKept)
    texts.erase(texts.begin(), texts.end() - (kAnnouncedKept - 1));
  texts.push_back(TextSummary::of(text));
  std::string record(kAnnouncedHeader);
  record += context.hosts_path;
  record += '\n';
  for (const auto& summary : texts) {
    record += summary_text(summary);
    record += '\n';
  }
  // Rewritten in place, unflushed: a writer killed midway leaves a record that reads as none, and
  // it is killed before it replaced data.json.
  const std::string path = announced_hosts_write_path(context);
  if (auto written = write_file_in_place(path, record); !written) {
    return fail(own_file_error(written.error(), path));
  }
  return {};
}

std::vector<TextSummary> announced_hosts_writes(const Context& context) {
  const auto record = read_record(announced_hosts_write_path(context));
  if (!record || !record->starts_with(kAnnouncedHeader)) return {};
  std::string_view rest = std::string_view(*record).substr(kAnnouncedHeader.size());
  const auto path = take_line(rest);
  if (!path || *path != context.hosts_path) return {};
  std::vector<TextSummary> texts;
  while (const auto line = take_line(rest)) {
    const auto summary = parse_summary(*line);
    if (!summary) return {};
    texts.push_back(*summary);
  }
  if (!rest.empty()) return {};
  return texts;
}

void clear_announced_hosts_write(const Context& context) {
  ::unlink(announced_hosts_write_path(context).c_str());
}

}  // namespace zun
