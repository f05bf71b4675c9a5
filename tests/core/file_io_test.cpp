#include "file_io.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "after_reply.h"

namespace zun {
namespace {

// How many of this process's descriptors hold `path` after its name went.
int held_after_removal(const std::string& path) {
  int held = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir)) {
    char link[4096];
    const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(fd.c_str(), link, sizeof link);
    if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == path + " (deleted)") ++held;
  }
  ::closedir(dir);
  return held;
}

// A large file that a replacement takes the place of is let go of once the command has been
// answered, so that the answer does not wait for its pages to be freed: inside an AfterReply scope
// it stays open until the scope's work runs, outside one it goes at once. A small file, or one
// that keeps another name, is never held.
TEST(ReplacedFileTest, LargeFileIsLetGoOfAfterTheAnswer) {
  char dir_template[] = "/tmp/zun-replace-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string path = dir + "/data.json";
  const std::string large(std::size_t{2} << 20, 'a');
  const std::string small = "[]";

  struct Case {
    const char* what;
    const std::string& replaced;
    bool other_name;
    bool in_scope;
    int held;
  };
  const Case cases[] = {
      {"large, in a command", large, false, true, 1},
      {"small, in a command", small, false, true, 0},
      {"large with another name", large, true, true, 0},
      {"large, outside a command", large, false, false, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(replace_file_atomically(path, c.replaced)) << c.what;
    const std::string other = dir + "/other";
    if (c.other_name) {
      ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    }
    if (c.in_scope) {
      AfterReply after;
      ASSERT_TRUE(replace_file_atomically(path, "[1]")) << c.what;
      EXPECT_EQ(read_file_bytes(path).value(), "[1]") << c.what;
      EXPECT_EQ(held_after_removal(path), c.held) << c.what;
      EXPECT_EQ(after.pending(), c.held > 0) << c.what;
      after.run();
    } else {
      ASSERT_TRUE(replace_file_atomically(path, "[1]")) << c.what;
    }
    EXPECT_EQ(held_after_removal(path), 0) << c.what;
    ::unlink(other.c_str());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zun

namespace zun {
namespace {

// A new file is sent to the disk a mebibyte at a time as it is written: texts of sizes around
// those steps, written whole or in uneven pieces, arrive byte for byte.
TEST(ReplacedFileTest, WrittenInPiecesAroundTheDiskStepsArrivesWhole) {
  char dir_template[] = "/tmp/zun-pieces-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/file";
  std::string text;
  for (int i = 0; text.size() < (std::size_t{7} << 19); ++i)
    text += "0.0.0.0 host-" + std::to_string(i) + "\n";
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (const std::size_t size : {kMiB - 1, kMiB, kMiB + 1, 2 * kMiB, text.size()}) {
    const std::string bytes = text.substr(0, size);
    for (const std::size_t piece : {bytes.size(), std::size_t{300} << 10, std::size_t{4097}}) {
      ASSERT_TRUE(replace_file_atomically_from(path, [&](SiblingTempFile& file) -> Result<void> {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
          if (auto wrote = file.write_all(std::string_view(bytes).substr(at, piece)); !wrote)
            return wrote;
        }
        return {};
      }));
      ASSERT_EQ(read_file_bytes(path).value(), bytes) << size << " in pieces of " << piece;
    }
  }
  std::filesystem::remove_all(dir_template);
}

}  // namespace
}  // namespace zun
