#include "folder_lock.h"

#include "after_reply.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zun {

#ifdef _WIN32

// No folder lock on Windows: commands there go on unlocked, as they always have.
FolderLock::FolderLock(const std::string&) {}
FolderLock::~FolderLock() = default;

#else

FolderLock::FolderLock(const std::string& folder) {
  AfterReply::before_locking();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    if (::flock(fd, LOCK_EX) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EINTR) break;
  }
  // ENOLCK, EOPNOTSUPP, EINVAL: a file system without locks. The command runs as it would alone.
  ::close(fd);
}

FolderLock::~FolderLock() {
  // Closing the only descriptor of the open directory releases the lock; work left for after the
  // answer keeps it until it has run.
  if (fd_ >= 0 && !AfterReply::keep_lock(fd_)) ::close(fd_);
}

#endif

std::string entry_store_lock_folder(const Context& context) {
  return join_path(context.data_dir, "data");
}

std::string config_lock_folder(const Context& context) {
  return join_path(context.data_dir, "config");
}

}  // namespace zun
