#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace zun {

// Small POSIX file helpers whose errors are the operating system's texts ("... (os error N)").

// A FIFO, a device or a socket is refused with special_file_text, without waiting for a writer.
Result<std::string> read_file_bytes(const std::string& path);

// What kind of file `path` names (links followed) when it is a FIFO, a device or a socket: such a
// file may never end, or block its reader, so it is never read as a document. Nothing for a
// regular file, a folder, or a path that cannot be examined. Found without opening the file.
std::optional<std::string> special_file_kind(const std::string& path);
// The refusal of such a file: "不是普通文件，而是命名管道(FIFO)".
std::string special_file_text(const std::string& kind);

// Reads an open file from its current position to the end; the descriptor stays open.
Result<std::string> read_descriptor(int fd);

// Reads a file that must hold UTF-8 text; bytes that are not UTF-8 fail with
// kInvalidUtf8Message.
Result<std::string> read_text_file(const std::string& path);

bool path_exists(const std::string& path);

// Creates the file or cuts it to length zero, then writes all bytes.
Result<void> write_file_in_place(const std::string& path, std::string_view bytes);

// Cuts an open file to length zero and writes all bytes from its start.
Result<void> rewrite_descriptor(int fd, std::string_view bytes);

// Appends the bytes with a single write, creating the file when missing.
Result<void> append_to_file(const std::string& path, std::string_view bytes);

// A new file beside `target`, to be renamed over it once complete. Removed again if dropped
// before commit().
class SiblingTempFile {
 public:
  // A named file (".NAME.zun-" and a random suffix), as every file system allows.
  static Result<SiblingTempFile> create(const std::string& target, mode_t mode);
  // An unnamed file (O_TMPFILE) that gets its name in commit(), just before the rename: a writer
  // killed before then leaves nothing behind. Fails where the file system refuses such files.
  static Result<SiblingTempFile> create_unnamed(const std::string& target, mode_t mode);
  // Unnamed where the file system allows it, named otherwise.
  static Result<SiblingTempFile> create_beside(const std::string& target, mode_t mode);
  SiblingTempFile(SiblingTempFile&& other) noexcept;
  SiblingTempFile& operator=(SiblingTempFile&&) = delete;
  ~SiblingTempFile();

  int fd() const { return fd_; }
  // Empty while an unnamed file has no name.
  const std::string& path() const { return path_; }
  // Writes the bytes at the end of the file. Every mebibyte written is sent to the disk at once,
  // without waiting for it: the flush of commit() then waits for little more than the last
  // piece, as the disk takes the text while the caller makes the rest of it.
  Result<void> write_all(std::string_view bytes);
  // Flushes to disk, names an unnamed file, closes and renames over the target.
  Result<void> commit();
  // Flushes to disk and gives the file the name `path` in the target's folder, unless something
  // has that name already: then answers false and the file stays as it was, to be named
  // otherwise. Never replaces anything.
  Result<bool> commit_as_new(const std::string& path);

 private:
  SiblingTempFile(int fd, std::string path, std::string target);
  void discard();
  Result<void> link_beside_target();

  int fd_ = -1;
  std::string path_;
  std::string target_;
  // Bytes written, and how many of them have been sent on their way to the disk.
  off_t written_ = 0;
  off_t sent_ = 0;
};

// Which version of a file a path holds: device, inode, size and modification time. A file that
// anyone replaced or rewrote since shows another identity; only a rewrite to the same size within
// one tick of a file system's coarse clock could not be told apart.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// Follows symbolic links, as reading the file does.
std::optional<FileIdentity> identity_of_path(const std::string& path);

// Replaces the file's content in one step: a reader sees the old or the new bytes, never a mix.
// A symbolic link is followed and its target replaced.
// A new file gets `mode` (or 0666 less the umask); an existing one keeps its mode unless `mode`
// is given. `written`, when given, receives the identity of the new file, taken from the file
// itself before it gets its name, so that no other writer can come in between.
Result<void> replace_file_atomically(const std::string& path, std::string_view bytes,
                                     std::optional<mode_t> mode = std::nullopt,
                                     FileIdentity* written = nullptr);
// The same with the bytes written by `fill` into the new file (through its write_all) before it
// takes the file's place: a text written in pieces as it is made, never whole in memory. A
// failure of `fill` leaves the file as it was.
Result<void> replace_file_atomically_from(const std::string& path,
                                          const std::function<Result<void>(SiblingTempFile&)>& fill,
                                          std::optional<mode_t> mode = std::nullopt,
                                          FileIdentity* written = nullptr);

// The name prefix of the temporary files beside `target` (".NAME.zun-"), without the folder; a
// random suffix of 12 hexadecimal digits completes it.
std::string temp_name_prefix_of(const std::string& target);
inline constexpr std::size_t kTempSuffixLength = 12;

// Removes what killed writers left in `folder`: the temporary files named for a target whose name
// starts with `target_prefix` (".{target_prefix}….zun-" and the suffix), regular files not
// modified for `older_than`. A writer still at work renews its file's time with every write, and
// the callers hold the lock that every writer of these targets takes.
void remove_stale_temp_files(const std::string& folder, std::string_view target_prefix,
                             std::chrono::seconds older_than);
// The same for the temporary files of one target, beside the file its links lead to.
void remove_stale_temp_files_beside(const std::string& target, std::chrono::seconds older_than);
// How long a temporary file stays untouched before it counts as left behind.
inline constexpr std::chrono::seconds kStaleTempAge{60};

// Seams for tests, never set by the programs.
struct TempFileTestHooks {
  // Called by commit() before anything else: the file holds all its bytes and has no final name.
  void (*before_commit)() = nullptr;
  // create_unnamed() fails as on a file system without O_TMPFILE.
  bool refuse_unnamed = false;
};
inline TempFileTestHooks temp_file_test_hooks;

std::string parent_directory(const std::string& path);

// The file a path names once symbolic links are followed; the path itself when it is no link.
std::string resolve_target(const std::string& path);

}  // namespace zun
