#include "backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "os_error.h"
#include "utf8.h"

namespace zun {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* kOriginalName = "hosts.original";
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

Result<void> keep_file(const std::string& path, std::string_view bytes) {
  return replace_file_atomically(path, bytes, 0600);
}

std::optional<BackupClock::time_point> stamp_of(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  return parse_backup_stamp(name.substr(prefix.size()));
}

// The stamped files of a folder, oldest first: their names sort as their times do. Temporary
// files of an unfinished write start with a dot and are not among them.
std::vector<std::string> stamped_versions(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (stamp_of(name, prefix)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void drop_beyond_kept_versions(const std::string& folder, std::string_view prefix) {
  const auto names = stamped_versions(folder, prefix);
  for (std::size_t i = 0; i + kKeptVersions < names.size(); ++i) {
    ::unlink(join_path(folder, names[i]).c_str());
  }
}

std::optional<std::string> newest_version(const std::string& folder) {
  auto names = stamped_versions(folder, kHostsPrefix);
  if (names.empty()) return std::nullopt;
  return std::move(names.back());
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

struct KeptFile {
  std::string name;
  sys_seconds time;
  std::uintmax_t size;
  int rank;  // orders files of one second: what was kept after the others comes first
};

void add_if_regular(std::vector<KeptFile>& out, const std::string& path, std::string name,
                    std::optional<BackupClock::time_point> stamp, int rank) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const sys_seconds time =
      stamp ? floor<seconds>(*stamp) : sys_seconds(seconds(static_cast<long long>(st.st_mtime)));
  out.push_back({std::move(name), time, static_cast<std::uintmax_t>(st.st_size), rank});
}

void add_stamped(std::vector<KeptFile>& out, const std::string& backup, const char* sub, int rank) {
  const std::string folder = join_path(backup, sub);
  for (const auto& name : stamped_versions(folder, kHostsPrefix)) {
    add_if_regular(out, join_path(folder, name), std::string(sub) + "/" + name,
                   stamp_of(name, kHostsPrefix), rank);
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

Result<void> keep_hosts_before_write(const Context& context, std::string_view current,
                                     BackupClock::time_point now) {
  Result<void> outcome;
  if (!path_exists(join_path(backup_dir_path(context), kOriginalName))) {
    const auto folder = backup_folder(context);
    outcome = folder ? keep_file(join_path(*folder, kOriginalName), current) : fail(folder.error());
  }
  const std::string history = join_path(backup_dir_path(context), kHistoryFolder);
  const auto last = newest_version(history);
  // A version that cannot be read tells nothing; the file is kept rather than lost.
  if (!last || file_holds(join_path(history, *last), current)) return outcome;
  const auto folder = backup_folder(context, kExternalFolder);
  Result<void> kept =
      folder ? keep_file(join_path(*folder, std::string(kHostsPrefix) + backup_stamp(now)), current)
             : fail(folder.error());
  if (kept) drop_beyond_kept_versions(*folder, kHostsPrefix);
  if (outcome && !kept) return kept;
  return outcome;
}

Result<void> keep_written_hosts(const Context& context, std::string_view text,
                                BackupClock::time_point now) {
  const auto folder = backup_folder(context, kHistoryFolder);
  if (!folder) return fail(folder.error());
  const std::string name = std::string(kHostsPrefix) + backup_stamp(now);
  std::optional<std::string> replaced;
  if (const auto last = newest_version(*folder)) {
    if (file_holds(join_path(*folder, *last), text)) return {};
    const auto age = floor<seconds>(now) - *stamp_of(*last, kHostsPrefix);
    if (*last != name && age >= seconds(0) && age < kBurstWindow) replaced = *last;
  }
  if (auto kept = keep_file(join_path(*folder, name), text); !kept) return kept;
  if (replaced) ::unlink(join_path(*folder, *replaced).c_str());
  drop_beyond_kept_versions(*folder, kHostsPrefix);
  return {};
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
  if (!path_exists(join_path(backup_dir_path(context), kOriginalName))) return false;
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
  const std::string name = std::string(kUnreadablePrefix) + backup_stamp(now);
  if (auto kept = keep_file(join_path(*folder, name), bytes); !kept) return fail(kept.error());
  return join_path("backup", name);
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
  const auto failure = [&](const std::string& why) {
    return fail("读取备份文件失败: " + why + " - 路径: " + name);
  };
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return refuse();
  }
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
  if (!is_valid_utf8(*bytes)) return failure(kInvalidUtf8Message);
  return bytes;
}

}  // namespace zun
