#pragma once

#include <string>

#include "data_dir.h"

namespace zun {

// An exclusive advisory lock on a folder, held from construction to destruction. It orders the
// read, change and replace steps of commands in different processes that share a data directory.
// The folder itself is locked (flock on a descriptor of the directory), so the data directory
// gains no lock file, and the kernel lets go when the holder dies, however it dies.
//
// Where the folder cannot be opened or its file system keeps no locks, nothing is held and the
// caller goes on unlocked. The lock belongs to the open descriptor, not to the process: taking a
// folder's lock again while holding it waits forever, so holders never nest.
class FolderLock {
 public:
  // Waits as long as another holder keeps the folder.
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// data/: held by every command that reads data.json and then replaces it or the system hosts file,
// through to that command's last write (tmp/hosts_temp and tmp/psd included).
std::string entry_store_lock_folder(const Context& context);
// config/: held by the commands that replace config.json.
// No path holds both locks, so their order never matters.
std::string config_lock_folder(const Context& context);

}  // namespace zun
