#include "backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "hosts_write_records.h"
#include "os_error.h"
#include "text_digest.h"
#include "utf8.h"

namespace zun {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* kOriginalName = "hosts.original";
constexpr const char* kLastWriteName = "hosts.last-write";
constexpr const char* kHistoryFolder = "history";
constexpr const char* kExternalFolder = "external";
constexpr std::string_view kHostsPrefix = "hosts-";
constexpr std::string_view kUnreadablePrefix = "data.json.unreadable-";

struct CivilTime {
  int year;
  unsigned month, day;
  long long hours, minutes, seconds;
};

CivilTime civil(BackupClock::time_point when) {
  const auto second = floor<seconds>(when);
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss time{second - day};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          time.hours().count(),
          time.minutes().count(),
          time.seconds().count()};
}

std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Makes the folder for the owner alone when it is missing; an existing one is taken as it is.
Result<void> make_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  const int err = errno;
  if (err != EEXIST) return fail(os_error_text(err));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return fail(os_error_text(ENOTDIR));
  return {};
}

// The backup folder, or one of its sub-folders, made when missing. The data directory itself is
// never made here.
Result<std::string> backup_folder(const Context& context, const char* sub = nullptr) {
  const std::string folder = backup_dir_path(context);
  if (auto made = make_private_folder(folder); !made) return fail(made.error());
  if (sub == nullptr) return folder;
  const std::string inner = join_path(folder, sub);
  if (auto made = make_private_folder(inner); !made) return fail(made.error());
  return inner;
}

// The place of a kept file among those of its folder: the UTC second in its name and, for the
// second and later files kept within one second, a number counting up from 1.
struct Stamp {
  sys_seconds time;
  unsigned long sequence = 0;
  auto operator<=>(const Stamp&) const = default;
};

std::string name_of(std::string_view prefix, const Stamp& stamp) {
  std::string name = std::string(prefix) + backup_stamp(stamp.time);
  if (stamp.sequence > 0) {
    char number[32];
    std::snprintf(number, sizeof number, "-%03lu", stamp.sequence);
    name += number;
  }
  return name;
}

std::optional<Stamp> stamp_of(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kStampLength = 16;
  if (!name.starts_with(prefix) || name.size() < prefix.size() + kStampLength) return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto time = parse_backup_stamp(name.substr(0, kStampLength));
  if (!time) return std::nullopt;
  Stamp stamp{floor<seconds>(*time), 0};
  const std::string_view rest = name.substr(kStampLength);
  if (rest.empty()) return stamp;
  if (rest.size() < 2 || rest.size() > 10 || rest.front() != '-') return std::nullopt;
  for (const char c : rest.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    stamp.sequence = stamp.sequence * 10 + static_cast<unsigned long>(c - '0');
  }
  if (stamp.sequence == 0) return std::nullopt;
  return stamp;
}

struct Version {
  Stamp stamp;
  std::string name;
};

// The stamped files of a folder, oldest first. Temporary files of an unfinished write start with
// a dot and are not among them.
std::vector<Version> stamped_versions(const std::string& folder, std::string_view prefix) {
  std::vector<Version> versions;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (const auto stamp = stamp_of(name, prefix)) versions.push_back({*stamp, std::move(name)});
  }
  std::sort(versions.begin(), versions.end(),
            [](const Version& a, const Version& b) { return a.stamp < b.stamp; });
  return versions;
}

void drop_beyond_kept_versions(const std::string& folder, std::string_view prefix) {
  const auto versions = stamped_versions(folder, prefix);
  for (std::size_t i = 0; i + kKeptVersions < versions.size(); ++i) {
    ::unlink(join_path(folder, versions[i].name).c_str());
  }
}

std::optional<std::string> newest_version(const std::string& folder) {
  auto versions = stamped_versions(folder, kHostsPrefix);
  if (versions.empty()) return std::nullopt;
  return std::move(versions.back().name);
}

// Writes the bytes to a new file of the folder that replaces nothing, flushed to disk before it
// gets its name: "hosts.original" when `prefix` names it whole (false when it exists already),
// otherwise a stamped name after every other of the folder, so that their names keep the order
// in which they were kept even when the clock was set back meanwhile. Answers the name given.
Result<std::optional<std::string>> keep_new_file(const std::string& folder, std::string_view prefix,
                                                 std::string_view bytes,
                                                 std::optional<BackupClock::time_point> now) {
  Stamp stamp{now ? floor<seconds>(*now) : sys_seconds{}, 0};
  if (now) {
    const auto versions = stamped_versions(folder, prefix);
    if (!versions.empty() && versions.back().stamp.time >= stamp.time) {
      stamp = {versions.back().stamp.time, versions.back().stamp.sequence + 1};
    }
  }
  const auto name = [&] { return now ? name_of(prefix, stamp) : std::string(prefix); };
  auto temp = SiblingTempFile::create_beside(join_path(folder, name()), 0600);
  if (!temp) return fail(temp.error());
  if (::fchmod(temp->fd(), 0600) != 0) return fail(os_error_text(errno));
  if (auto wrote = temp->write_all(bytes); !wrote) return fail(wrote.error());
  // Another file of that name, however it came there, is never replaced: the next number is.
  for (int attempt = 0; attempt < 1000; ++attempt, ++stamp.sequence) {
    const std::string candidate = name();
    auto named = temp->commit_as_new(join_path(folder, candidate));
    if (!named) return fail(named.error());
    if (*named) return std::optional<std::string>(candidate);
    if (!now) return std::optional<std::string>();
  }
  return fail(os_error_text(EEXIST));
}

// Removes what writers killed in the middle of keeping something left in the backup folders.
void remove_backup_leftovers(const Context& context) {
  const std::string backup = backup_dir_path(context);
  remove_stale_temp_files(backup, "", kStaleTempAge);
  remove_stale_temp_files(join_path(backup, kHistoryFolder), "", kStaleTempAge);
  remove_stale_temp_files(join_path(backup, kExternalFolder), "", kStaleTempAge);
}

// Whether the file holds exactly these bytes; the sizes tell most differences without a read. A
// file that cannot be read holds nothing known.
bool file_holds(const std::string& path, std::string_view bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) != bytes.size()) {
    return false;
  }
  const auto text = read_file_bytes(path);
  return text && *text == bytes;
}

// What ZUN last wrote to the hosts file, in the order of its writes rather than of the clock: the
// text's size and digest, the history version that keeps it (empty when it could not be kept),
// when it was written and when the burst of writes it closes began (milliseconds of the system
// clock).
struct LastWrite {
  std::uint64_t size = 0;
  std::uint64_t digest = 0;
  std::string version;
  std::int64_t written_ms = 0;
  std::int64_t burst_began_ms = 0;

  bool holds(std::string_view text) const {
    return size == text.size() && digest == text_digest(text);
  }
};

std::string last_write_path(const Context& context) {
  return join_path(backup_dir_path(context), kLastWriteName);
}

std::int64_t milliseconds_of(BackupClock::time_point when) {
  return duration_cast<milliseconds>(when.time_since_epoch()).count();
}

// The record, or nullopt when there is none or it cannot be read as one.
std::optional<LastWrite> read_last_write(const Context& context) {
  const auto text = read_file_bytes(last_write_path(context));
  if (!text) return std::nullopt;
  const auto value = parse_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  const Json& v = *value;
  const auto integer = [&](const char* key) -> const Json* {
    const auto it = v.find(key);
    return it != v.end() && it->is_number_integer() ? &*it : nullptr;
  };
  const auto digest = v.find("digest");
  const auto version = v.find("version");
  const Json* size = integer("size");
  const Json* written = integer("written");
  const Json* burst = integer("burstBegan");
  if (!size || !written || !burst || digest == v.end() || !digest->is_string() ||
      version == v.end() || !version->is_string()) {
    return std::nullopt;
  }
  LastWrite record;
  const auto parsed = parse_digest_hex(digest->get_ref<const std::string&>());
  if (!parsed) return std::nullopt;
  record.digest = *parsed;
  record.size = size->get<std::uint64_t>();
  record.version = version->get<std::string>();
  record.written_ms = written->get<std::int64_t>();
  record.burst_began_ms = burst->get<std::int64_t>();
  return record;
}

Result<void> write_last_write(const Context& context, const LastWrite& record) {
  Json value = {{"size", record.size},
                {"digest", digest_hex(record.digest)},
                {"version", record.version},
                {"written", record.written_ms},
                {"burstBegan", record.burst_began_ms}};
  const auto text = to_compact_json(value);
  if (!text) return fail(text.error());
  return replace_file_atomically(last_write_path(context), *text + "\n", 0600);
}

struct KeptFile {
  std::string name;
  sys_seconds time;
  unsigned long sequence;
  std::uintmax_t size;
  int rank;  // orders files of one second: what was kept after the others comes first
};

void add_if_regular(std::vector<KeptFile>& out, const std::string& path, std::string name,
                    std::optional<Stamp> stamp, int rank) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const sys_seconds time =
      stamp ? stamp->time : sys_seconds(seconds(static_cast<long long>(st.st_mtime)));
  out.push_back({std::move(name), time, stamp ? stamp->sequence : 0,
                 static_cast<std::uintmax_t>(st.st_size), rank});
}

void add_stamped(std::vector<KeptFile>& out, const std::string& backup, const char* sub, int rank) {
  const std::string folder = join_path(backup, sub);
  for (auto& version : stamped_versions(folder, kHostsPrefix)) {
    add_if_regular(out, join_path(folder, version.name), std::string(sub) + "/" + version.name,
                   version.stamp, rank);
  }
}

std::optional<std::string> real_path(const std::string& path, int& err) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    err = errno;
    return std::nullopt;
  }
  return std::string(resolved.get());
}

// The text with each byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string with_invalid_bytes_replaced(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t bad = first_invalid_utf8(bytes.substr(i));
    if (bad == std::string_view::npos) {
      out.append(bytes.substr(i));
      break;
    }
    out.append(bytes.substr(i, bad));
    out += "\xEF\xBF\xBD";
    i += bad + 1;
  }
  return out;
}

}  // namespace

std::string backup_dir_path(const Context& context) {
  return join_path(context.data_dir, "backup");
}

std::string backup_stamp(BackupClock::time_point when) {
  const CivilTime t = civil(when);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d%02u%02uT%02lld%02lld%02lldZ", t.year, t.month, t.day,
                t.hours, t.minutes, t.seconds);
  return buffer;
}

std::optional<BackupClock::time_point> parse_backup_stamp(std::string_view stamp) {
  if (stamp.size() != 16 || stamp[8] != 'T' || stamp[15] != 'Z') return std::nullopt;
  const auto y = digits(stamp, 0, 4);
  const auto mo = digits(stamp, 4, 2);
  const auto d = digits(stamp, 6, 2);
  const auto h = digits(stamp, 9, 2);
  const auto mi = digits(stamp, 11, 2);
  const auto s = digits(stamp, 13, 2);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                            day(static_cast<unsigned>(*d))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
}

std::string utc_time_text(BackupClock::time_point when) {
  const CivilTime t = civil(when);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", t.year, t.month,
                t.day, t.hours, t.minutes, t.seconds);
  return buffer;
}

std::string hosts_last_write_path(const Context& context) {
  return last_write_path(context);
}

bool hosts_written_before(const Context& context) {
  if (path_exists(last_write_path(context))) return true;
  return newest_version(join_path(backup_dir_path(context), kHistoryFolder)).has_value();
}

bool is_last_written_hosts(const Context& context, std::string_view text) {
  if (const auto last = read_last_write(context)) return last->holds(text);
  const std::string history = join_path(backup_dir_path(context), kHistoryFolder);
  const auto newest = newest_version(history);
  return newest && file_holds(join_path(history, *newest), text);
}

std::optional<std::string> last_written_hosts_text(const Context& context) {
  const std::string history = join_path(backup_dir_path(context), kHistoryFolder);
  const auto last = read_last_write(context);
  const auto version = last ? std::optional<std::string>(last->version) : newest_version(history);
  if (!version || version->empty()) return std::nullopt;
  auto text = read_file_bytes(join_path(history, *version));
  if (!text || (last && !last->holds(*text))) return std::nullopt;
  return std::move(*text);
}

std::string hosts_original_path(const Context& context) {
  return join_path(backup_dir_path(context), kOriginalName);
}

Result<void> keep_hosts_before_write(const Context& context, std::string_view current,
                                     BackupClock::time_point now, WriteScope scope) {
  Result<void> outcome;
  // The original is the file before ZUN's first write, once: never taken again after that, not
  // even when the user has deleted it.
  if (!path_exists(join_path(backup_dir_path(context), kOriginalName)) &&
      !hosts_written_before(context)) {
    const auto folder = backup_folder(context);
    if (!folder) {
      outcome = fail(folder.error());
    } else if (auto kept = keep_new_file(*folder, kOriginalName, current, std::nullopt); !kept) {
      outcome = fail(kept.error());
    }
  }
  // ZUN's own last text, known by the record of that write; without one (kept before the record
  // existed), the newest history version; without either there is nothing to compare with.
  bool own = false;
  if (const auto last = read_last_write(context)) {
    own = last->holds(current);
  } else {
    const std::string history = join_path(backup_dir_path(context), kHistoryFolder);
    const auto newest = newest_version(history);
    if (!newest) return outcome;
    // A version that cannot be read tells nothing; the file is kept rather than lost.
    own = file_holds(join_path(history, *newest), current);
  }
  if (!keeps_outside_copy(scope, current, own, [&] { return last_written_hosts_text(context); })) {
    return outcome;
  }
  // The text a writer killed before it could record its write had announced.
  for (const auto& announced : announced_hosts_writes(context)) {
    if (announced.describes(current)) return outcome;
  }
  const auto folder = backup_folder(context, kExternalFolder);
  // Kept already, by a reader that left it in place.
  if (folder) {
    const auto newest = newest_version(*folder);
    if (newest && file_holds(join_path(*folder, *newest), current)) return outcome;
  }
  Result<void> kept;
  if (!folder) {
    kept = fail(folder.error());
  } else if (auto named = keep_new_file(*folder, kHostsPrefix, current, now); !named) {
    kept = fail(named.error());
  } else {
    drop_beyond_kept_versions(*folder, kHostsPrefix);
  }
  if (outcome && !kept) return kept;
  return outcome;
}

bool last_hosts_write_holds(const Context& context, std::string_view text) {
  if (const auto last = read_last_write(context)) return last->holds(text);
  const std::string history = join_path(backup_dir_path(context), kHistoryFolder);
  const auto newest = newest_version(history);
  return newest && file_holds(join_path(history, *newest), text);
}

std::optional<std::string> kept_hosts_text(const Context& context, const TextSummary& summary) {
  const std::string backup = backup_dir_path(context);
  std::vector<std::string> candidates;
  if (const auto last = read_last_write(context); last && !last->version.empty()) {
    candidates.push_back(join_path(join_path(backup, kHistoryFolder), last->version));
  }
  for (const char* sub : {kHistoryFolder, kExternalFolder}) {
    const std::string folder = join_path(backup, sub);
    if (const auto newest = newest_version(folder))
      candidates.push_back(join_path(folder, *newest));
  }
  candidates.push_back(join_path(backup, kOriginalName));
  for (const auto& path : candidates) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != summary.size) {
      continue;
    }
    if (auto text = read_file_bytes(path); text && summary.describes(*text))
      return std::move(*text);
  }
  return std::nullopt;
}

Result<void> keep_written_hosts(const Context& context, std::string_view text,
                                BackupClock::time_point now) {
  const auto folder = backup_folder(context, kHistoryFolder);
  if (!folder) return fail(folder.error());
  remove_backup_leftovers(context);
  const auto last = read_last_write(context);
  const bool last_kept =
      last && !last->version.empty() && path_exists(join_path(*folder, last->version));
  const std::uint64_t digest = text_digest(text);
  if (last_kept && last->size == text.size() && last->digest == digest) return {};
  if (!last_kept) {
    // Kept before the record existed: the newest version, and the record starts from it.
    const auto previous = newest_version(*folder);
    if (previous && file_holds(join_path(*folder, *previous), text)) {
      const auto stamp = stamp_of(*previous, kHostsPrefix);
      const std::int64_t when = stamp ? milliseconds_of(stamp->time) : milliseconds_of(now);
      return write_last_write(context, {text.size(), digest, *previous, when, when});
    }
  }
  // A burst of writes is one version: the text replaces the last one while that was written less
  // than kBurstPause earlier and its burst began less than kBurstLength earlier. A clock set back
  // since makes no burst.
  const std::int64_t now_ms = milliseconds_of(now);
  const bool burst = last_kept && now_ms >= last->written_ms &&
                     now_ms - last->written_ms < milliseconds(kBurstPause).count() &&
                     now_ms >= last->burst_began_ms &&
                     now_ms - last->burst_began_ms < milliseconds(kBurstLength).count();
  LastWrite record{text.size(), digest, std::string(), now_ms,
                   burst ? last->burst_began_ms : now_ms};
  auto kept = keep_new_file(*folder, kHostsPrefix, text, now);
  if (kept) {
    record.version = **kept;
    if (burst) ::unlink(join_path(*folder, last->version).c_str());
    drop_beyond_kept_versions(*folder, kHostsPrefix);
  }
  // Even without a version, the record tells the next write that this text was ZUN's own.
  auto recorded = write_last_write(context, record);
  if (!kept) return fail(kept.error());
  return recorded;
}

namespace {

// The hosts file and the history copy as remember_written_hosts saw them.
struct WrittenHosts {
  std::mutex mutex;
  std::string hosts_path;
  std::string history_path;
  std::optional<FileIdentity> hosts;
  std::optional<FileIdentity> history;
};

WrittenHosts& written_hosts() {
  static WrittenHosts instance;
  return instance;
}

// The hosts file's identity and the newest history version's path and identity, as they are now.
struct HostsAndHistory {
  std::optional<FileIdentity> hosts;
  std::string history_path;
  std::optional<FileIdentity> history;
};

HostsAndHistory hosts_and_history(const Context& context) {
  HostsAndHistory now;
  now.hosts = identity_of_path(context.hosts_path);
  const std::string folder = join_path(backup_dir_path(context), kHistoryFolder);
  if (const auto newest = newest_version(folder)) {
    now.history_path = join_path(folder, *newest);
    now.history = identity_of_path(now.history_path);
  }
  return now;
}

}  // namespace

bool nothing_to_keep_before_write(const Context& context) {
  const HostsAndHistory now = hosts_and_history(context);
  WrittenHosts& w = written_hosts();
  const std::lock_guard lock(w.mutex);
  return w.hosts && w.history && w.hosts_path == context.hosts_path && now.hosts == w.hosts &&
         now.history_path == w.history_path && now.history == w.history;
}

void remember_written_hosts(const Context& context) {
  HostsAndHistory now = hosts_and_history(context);
  WrittenHosts& w = written_hosts();
  const std::lock_guard lock(w.mutex);
  w.hosts_path = context.hosts_path;
  w.hosts = now.hosts;
  w.history_path = std::move(now.history_path);
  w.history = now.history;
}

Result<std::string> keep_unreadable_data_json(const Context& context, std::string_view bytes,
                                              BackupClock::time_point now) {
  const auto folder = backup_folder(context);
  if (!folder) return fail(folder.error());
  remove_stale_temp_files(*folder, "", kStaleTempAge);
  const auto kept = keep_new_file(*folder, kUnreadablePrefix, bytes, now);
  if (!kept) return fail(kept.error());
  return join_path("backup", **kept);
}

Result<OrderedJson> list_backups(const Context& context) {
  const std::string backup = backup_dir_path(context);
  std::error_code ec;
  fs::directory_iterator it(backup, ec);
  if (ec == std::errc::no_such_file_or_directory) return OrderedJson::array();
  if (ec) return fail("读取备份目录失败: " + os_error_text(ec.value()));
  std::vector<KeptFile> files;
  add_stamped(files, backup, kHistoryFolder, 0);
  add_stamped(files, backup, kExternalFolder, 1);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    const std::string path = join_path(backup, name);
    if (name == kOriginalName) {
      add_if_regular(files, path, std::move(name), std::nullopt, 2);
    } else if (const auto stamp = stamp_of(name, kUnreadablePrefix)) {
      add_if_regular(files, path, std::move(name), stamp, 3);
    }
  }
  std::sort(files.begin(), files.end(), [](const KeptFile& a, const KeptFile& b) {
    if (a.time != b.time) return a.time > b.time;
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.sequence != b.sequence) return a.sequence > b.sequence;
    return a.name > b.name;
  });
  OrderedJson list = OrderedJson::array();
  for (const auto& file : files) {
    list.push_back({{"name", file.name}, {"time", utc_time_text(file.time)}, {"size", file.size}});
  }
  return list;
}

Result<std::string> read_backup(const Context& context, const std::string& name) {
  const auto refuse = [&] { return fail("无效的备份名称: " + name); };
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return refuse();
  }
  // The errors name the kept file as list_backups does, whatever spelling the caller used.
  std::string kept_name = fs::path(name).lexically_normal().string();
  const auto failure = [&](const std::string& why) {
    return fail("读取备份文件失败: " + kept_name + ": " + why);
  };
  // Both paths resolved, links included, before anything is opened: the file must lie inside.
  int err = 0;
  const auto folder = real_path(backup_dir_path(context), err);
  if (!folder) return failure(os_error_text(err));
  const std::string unresolved = join_path(*folder, name);
  const auto file = real_path(unresolved, err);
  if (!file) {
    // Something is there but leads nowhere, such as a link whose target is gone or outside.
    struct stat entry {};
    if (::lstat(unresolved.c_str(), &entry) == 0) return refuse();
    return failure(os_error_text(err));
  }
  const std::string inside = folder->ends_with('/') ? *folder : *folder + "/";
  if (!file->starts_with(inside)) return refuse();
  struct stat seen {};
  if (::lstat(file->c_str(), &seen) != 0) return failure(os_error_text(errno));
  if (!S_ISREG(seen.st_mode)) return refuse();
  const int fd = ::open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failure(os_error_text(errno));
  // The same file as checked, not one put in its place since.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
    ::close(fd);
    return refuse();
  }
  auto bytes = read_descriptor(fd);
  ::close(fd);
  if (!bytes) return failure(bytes.error());
  // A file kept byte for byte need not be text; it is shown, and can be imported, all the same.
  if (!is_valid_utf8(*bytes)) return with_invalid_bytes_replaced(*bytes);
  return bytes;
}

}  // namespace zun
