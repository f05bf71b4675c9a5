#include "hosts_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "file_io.h"
#include "os_error.h"

namespace zun {
namespace {

// A mount point's path as /proc/self/mountinfo writes it: space, tab, line feed and backslash
// as three octal digits after a backslash.
std::string decode_mount_path(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        const char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Whether something is mounted on the file itself, as containers mount /etc/hosts: a rename over
// it fails with EBUSY, so only an in-place write can change it.
bool is_mount_point(const std::string& path) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // id, parent id, device, root, mount point, ...
    std::size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) {
      at = line.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) continue;
    const std::size_t end = line.find(' ', at);
    if (decode_mount_path(std::string_view(line).substr(at, end - at)) == path) return true;
  }
  return false;
}

// The names of the file's extended attributes; empty where the file system keeps none.
std::vector<std::string> attribute_names(const std::string& target) {
  std::vector<char> list(1024);
  for (;;) {
    const ssize_t size = ::listxattr(target.c_str(), list.data(), list.size());
    if (size >= 0) {
      std::vector<std::string> names;
      for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        names.emplace_back(list.data() + at);
        at += names.back().size() + 1;
      }
      return names;
    }
    if (errno != ERANGE) return {};
    list.resize(list.size() * 4);
  }
}

// Gives the new file every extended attribute of the old one: the SELinux label, access control
// lists and any other. False when one cannot be set, so that the file is rewritten in place
// instead of losing it.
bool copy_attributes(const std::string& target, int fd) {
  for (const std::string& name : attribute_names(target)) {
    std::vector<char> value(256);
    ssize_t size;
    while ((size = ::getxattr(target.c_str(), name.c_str(), value.data(), value.size())) < 0 &&
           errno == ERANGE) {
      value.resize(value.size() * 4);
    }
    if (size < 0) return false;
    if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool only_in_place(const std::string& target) {
  if (hosts_write_test_hooks.in_place_only) return true;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return false;
  struct stat dir {};
  if (::stat(parent_directory(target).c_str(), &dir) != 0 || dir.st_dev != st.st_dev) return true;
  return is_mount_point(target);
}

std::optional<PreparedHostsFile> PreparedHostsFile::make(const std::string& target,
                                                         std::string_view text) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Don't leave a temporary file behind in the directory of a file that cannot be renamed over.
  if (only_in_place(target)) return std::nullopt;
  // Unnamed where the file system allows it, so that a writer killed before the rename leaves no
  // file beside the hosts file.
  auto temp = SiblingTempFile::create_beside(target, 0600);
  if (!temp) return std::nullopt;
  const int fd = temp->fd();
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 && (st.st_uid != ::geteuid())) return std::nullopt;
  if (::fchmod(fd, st.st_mode & 07777) != 0) return std::nullopt;
  if (!copy_attributes(target, fd)) return std::nullopt;
  if (!temp->write_all(text)) return std::nullopt;
  return PreparedHostsFile(target, st, std::move(*temp), text.size());
}

std::optional<PreparedHostsFile> PreparedHostsFile::prepare(const std::string& target,
                                                            std::string_view text) {
  auto prepared = make(target, text);
  // On disk now, while the caller's other writing goes on: the rename's flush finds little to do.
  if (prepared && ::fsync(prepared->file_.fd()) != 0) return std::nullopt;
  return prepared;
}

PreparedHostsFile::PreparedHostsFile(std::string target, const struct stat& seen,
                                     SiblingTempFile file, std::size_t size)
    : target_(std::move(target)), seen_(seen), file_(std::move(file)), size_(size) {}

bool PreparedHostsFile::serves(const std::string& target, std::size_t size) const {
  struct stat st {};
  return target == target_ && size == size_ && ::stat(target.c_str(), &st) == 0 &&
         st.st_dev == seen_.st_dev && st.st_ino == seen_.st_ino && st.st_mode == seen_.st_mode &&
         st.st_uid == seen_.st_uid && st.st_gid == seen_.st_gid &&
         st.st_ctim.tv_sec == seen_.st_ctim.tv_sec && st.st_ctim.tv_nsec == seen_.st_ctim.tv_nsec;
}

std::optional<Result<void>> replace_hosts_file(const std::string& target, std::string_view text,
                                               std::optional<PreparedHostsFile> prepared) {
  if (!prepared || !prepared->serves(target, text.size())) {
    prepared.reset();
    auto made = PreparedHostsFile::make(target, text);
    if (!made) return std::nullopt;
    prepared.emplace(std::move(*made));
  }
  if (!prepared->file_.commit()) return std::nullopt;
  return Result<void>{};
}

Result<void> write_in_place_restoring(const std::string& target, std::string_view text) {
  const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  const auto old = read_descriptor(fd);
  if (!old) {
    ::close(fd);
    return fail(old.error());
  }
  if (auto written = rewrite_descriptor(fd, text); !written) {
    // Whatever part of the new text got there gives way to the old text again.
    (void)rewrite_descriptor(fd, *old);
    ::close(fd);
    return written;
  }
  if (::close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

Result<void> write_system_hosts_file(const std::string& path, std::string_view text) {
  const std::string target = resolve_target(path);
  if (auto replaced = replace_hosts_file(target, text)) return *replaced;
  return write_in_place_restoring(target, text);
}

}  // namespace zun
