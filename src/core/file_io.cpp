#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "after_reply.h"
#include "os_error.h"
#include "utf8.h"

namespace zun {
namespace {

Result<void> write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string random_suffix() {
  unsigned char raw[6] = {};
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    static unsigned counter = 0;
    const unsigned v = ++counter ^ static_cast<unsigned>(::getpid());
    for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(v >> (i * 4));
  }
  std::string out;
  for (const unsigned char b : raw) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

// Replaced files at least this large are let go of after the answer (see hold_replaced).
constexpr off_t kHeldSize = off_t{1} << 20;

// The file that a rename is about to replace, held open when it is large, so that the rename only
// takes its name: the last reference to a file going frees its pages and blocks, about a
// millisecond for a few megabytes, which the caller of a command need not wait for. -1 when
// there is nothing worth holding (a small file, one with other names, none at all).
int hold_replaced(const std::string& target) {
  const int fd = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < kHeldSize) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Lets go of a held file once the command has been answered (at once outside a command).
void release_after_reply(int fd) {
  if (fd < 0) return;
  try {
    run_after_reply([fd] { ::close(fd); });
  } catch (...) {
    ::close(fd);
  }
}

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temp_name_prefix(const std::string& target) {
  return parent_directory(target) + "/" + temp_name_prefix_of(target);
}

// Whether unnamed files can be named here: through /proc, as any user may, or with the privilege
// that AT_EMPTY_PATH needs. Without either the file would be written in full only to fail.
bool unnamed_files_can_be_named() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
  return can;
}

bool is_temp_suffix(std::string_view text) {
  if (text.size() != kTempSuffixLength) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string parent_directory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a path names once symbolic links are followed; the path itself when it is no link.
std::string resolve_target(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) return current;
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    current = link.starts_with('/') ? link : parent_directory(current) + "/" + link;
  }
  return current;
}

Result<std::string> read_descriptor(int fd) {
  // Straight into the text, in as few reads as the file allows: sized once when the file tells
  // its size (one byte more, to see the end without another allocation), doubling otherwise (a
  // pipe, a file that grows meanwhile). Never zero-filled first.
  struct stat st {};
  std::size_t expected = 64 << 10;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    expected = static_cast<std::size_t>(st.st_size) + 1;
  }
  std::string out;
  out.reserve(expected);
  for (;;) {
    if (out.size() == out.capacity()) out.reserve(out.capacity() * 2);
    const std::size_t used = out.size();
    ssize_t n = 0;
    out.resize_and_overwrite(out.capacity(), [&](char* data, std::size_t size) {
      n = ::read(fd, data + used, size - used);
      return used + (n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
  }
  return out;
}

namespace {

std::optional<std::string> kind_of_mode(mode_t mode) {
  if (S_ISFIFO(mode)) return "命名管道(FIFO)";
  if (S_ISCHR(mode)) return "字符设备";
  if (S_ISBLK(mode)) return "块设备";
  if (S_ISSOCK(mode)) return "套接字";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> special_file_kind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return kind_of_mode(st.st_mode);
}

std::string special_file_text(const std::string& kind) {
  return "不是普通文件，而是" + kind;
}

Result<std::string> read_file_bytes(const std::string& path) {
  // Opened without waiting, so that a FIFO with no writer does not hold the caller; what the
  // descriptor names is then checked on the descriptor itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  Result<std::string> bytes;
  if (::fstat(fd, &st) != 0) {
    bytes = fail(os_error_text(errno));
  } else if (const auto kind = kind_of_mode(st.st_mode)) {
    bytes = fail(special_file_text(*kind));
  } else {
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes = read_descriptor(fd);
  }
  ::close(fd);
  return bytes;
}

Result<std::string> read_text_file(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Message);
  return bytes;
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<void> write_file_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  auto written = write_fd(fd, bytes);
  if (::close(fd) != 0 && written) return fail(os_error_text(errno));
  return written;
}

Result<void> rewrite_descriptor(int fd, std::string_view bytes) {
  if (::ftruncate(fd, 0) != 0) return fail(os_error_text(errno));
  for (off_t at = 0; !bytes.empty();) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return {};
}

Result<void> append_to_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  Result<void> outcome;
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  if (n < 0) {
    outcome = fail(os_error_text(errno));
  } else if (static_cast<std::size_t>(n) != bytes.size()) {
    outcome = fail(os_error_text(EIO));
  }
  ::close(fd);
  return outcome;
}

SiblingTempFile::SiblingTempFile(int fd, std::string path, std::string target)
    : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}

SiblingTempFile::SiblingTempFile(SiblingTempFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      sent_(other.sent_) {
  other.fd_ = -1;
  other.path_.clear();
}

SiblingTempFile::~SiblingTempFile() {
  discard();
}

void SiblingTempFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

Result<SiblingTempFile> SiblingTempFile::create(const std::string& target, mode_t mode) {
  const std::string prefix = temp_name_prefix(target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = prefix + random_suffix();
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return SiblingTempFile(fd, std::move(candidate), target);
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

Result<SiblingTempFile> SiblingTempFile::create_unnamed(const std::string& target, mode_t mode) {
#ifdef O_TMPFILE
  if (!temp_file_test_hooks.refuse_unnamed && unnamed_files_can_be_named()) {
    const int fd = ::open(parent_directory(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) return SiblingTempFile(fd, std::string(), target);
    return fail(os_error_text(errno));
  }
#endif
  return fail(os_error_text(EOPNOTSUPP));
}

Result<SiblingTempFile> SiblingTempFile::create_beside(const std::string& target, mode_t mode) {
  auto unnamed = create_unnamed(target, mode);
  if (unnamed) return unnamed;
  return create(target, mode);
}

Result<void> SiblingTempFile::write_all(std::string_view bytes) {
  constexpr off_t kSendEvery = off_t{1} << 20;
  while (!bytes.empty()) {
    const std::size_t take =
        std::min(bytes.size(), static_cast<std::size_t>(kSendEvery - (written_ - sent_)));
    if (auto wrote = write_fd(fd_, bytes.substr(0, take)); !wrote) return wrote;
    written_ += static_cast<off_t>(take);
    bytes.remove_prefix(take);
    if (written_ - sent_ >= kSendEvery) {
      // Only a start: a file system that cannot do this still gets everything with the flush.
      (void)::sync_file_range(fd_, sent_, written_ - sent_, SYNC_FILE_RANGE_WRITE);
      sent_ = written_;
    }
  }
  return {};
}

// Gives an unnamed file a name of its own beside the target; linkat cannot replace an existing
// name, so the rename that follows does that.
Result<void> SiblingTempFile::link_beside_target() {
  const std::string prefix = temp_name_prefix(target_);
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = prefix + random_suffix();
    // Through /proc, as any user may; without /proc, AT_EMPTY_PATH, which needs privilege.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno != EEXIST && ::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
      path_ = std::move(candidate);
      return {};
    }
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

Result<void> SiblingTempFile::commit() {
  if (temp_file_test_hooks.before_commit) temp_file_test_hooks.before_commit();
  if (::fsync(fd_) != 0) return fail(os_error_text(errno));
  // An unnamed file is named only now: between this link and the rename below is the one moment
  // at which a killed writer leaves a file beside the target.
  if (path_.empty()) {
    if (auto named = link_beside_target(); !named) return named;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(os_error_text(errno));
  const int replaced = hold_replaced(target_);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    if (replaced >= 0) ::close(replaced);
    return fail(os_error_text(error));
  }
  path_.clear();
  release_after_reply(replaced);
  return {};
}

Result<bool> SiblingTempFile::commit_as_new(const std::string& path) {
  if (temp_file_test_hooks.before_commit) temp_file_test_hooks.before_commit();
  if (::fsync(fd_) != 0) return fail(os_error_text(errno));
  if (path_.empty()) {
    // linkat never replaces a name: the unnamed file gets its final name in one step.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int err = errno;
      if (err == EEXIST) return false;
      if (::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) != 0) {
        if (errno == EEXIST) return false;
        return fail(os_error_text(err));
      }
    }
  } else if (::link(path_.c_str(), path.c_str()) == 0) {
    ::unlink(path_.c_str());
  } else {
    const int err = errno;
    if (err == EEXIST) return false;
    // A file system without hard links: a rename, after a look that nothing has the name. The
    // callers hold the lock of every writer of these names.
    if (err != EPERM && err != EOPNOTSUPP && err != ENOTSUP && err != EMLINK) {
      return fail(os_error_text(err));
    }
    if (path_exists(path)) return false;
    if (::rename(path_.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
  }
  path_.clear();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(os_error_text(errno));
  return true;
}

std::string temp_name_prefix_of(const std::string& target) {
  return "." + base_name(target) + ".zun-";
}

namespace {

// The part of a temporary file's name that names its target: "NAME" of ".NAME.zun-" and the
// suffix; nullopt for any other name.
std::optional<std::string_view> temp_file_target(std::string_view name) {
  constexpr std::string_view kMark = ".zun-";
  if (name.size() < 1 + kMark.size() + kTempSuffixLength || name.front() != '.') {
    return std::nullopt;
  }
  const std::size_t suffix = name.size() - kTempSuffixLength;
  if (name.substr(suffix - kMark.size(), kMark.size()) != kMark ||
      !is_temp_suffix(name.substr(suffix))) {
    return std::nullopt;
  }
  return name.substr(1, suffix - kMark.size() - 1);
}

template <class Matches>
void remove_stale_matching(const std::string& folder, std::chrono::seconds older_than,
                           Matches matches) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const auto now = std::chrono::system_clock::now();
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const auto target = temp_file_target(entry->d_name);
    if (!target || !matches(*target)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (now - modified >= older_than) stale.emplace_back(entry->d_name);
  }
  for (const auto& name : stale) ::unlinkat(::dirfd(dir), name.c_str(), 0);
  ::closedir(dir);
}

}  // namespace

void remove_stale_temp_files(const std::string& folder, std::string_view target_prefix,
                             std::chrono::seconds older_than) {
  remove_stale_matching(folder, older_than,
                        [&](std::string_view target) { return target.starts_with(target_prefix); });
}

void remove_stale_temp_files_beside(const std::string& target, std::chrono::seconds older_than) {
  const std::string file = resolve_target(target);
  const std::string name = base_name(file);
  remove_stale_matching(parent_directory(file), older_than,
                        [&](std::string_view of) { return of == name; });
}

namespace {

FileIdentity identity_from(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_from(st);
}

Result<void> replace_file_atomically(const std::string& link_or_file, std::string_view bytes,
                                     std::optional<mode_t> mode, FileIdentity* written) {
  return replace_file_atomically_from(
      link_or_file, [bytes](SiblingTempFile& file) { return file.write_all(bytes); }, mode,
      written);
}

Result<void> replace_file_atomically_from(const std::string& link_or_file,
                                          const std::function<Result<void>(SiblingTempFile&)>& fill,
                                          std::optional<mode_t> mode, FileIdentity* written) {
  // A store that the user linked elsewhere stays linked: the link's target is replaced.
  const std::string path = resolve_target(link_or_file);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Unnamed where the file system allows it: a writer killed before the rename leaves nothing.
  auto temp = SiblingTempFile::create_beside(path, mode.value_or(0666));
  if (!temp) return fail(temp.error());
  if (mode) {
    if (::fchmod(temp->fd(), *mode) != 0) return fail(os_error_text(errno));
  } else if (exists) {
    if (::fchmod(temp->fd(), st.st_mode & 07777) != 0) return fail(os_error_text(errno));
  }
  if (auto wrote = fill(*temp); !wrote) return wrote;
  if (written != nullptr) {
    struct stat now {};
    if (::fstat(temp->fd(), &now) != 0) return fail(os_error_text(errno));
    *written = identity_from(now);
  }
  return temp->commit();
}

}  // namespace zun
