// Rewrites the hosts file at argv[1] forever, alternating two large texts, and writes one byte to
// standard output after each complete write. Used to kill a writer at arbitrary points.
//
// With a second argument it stops instead, once the first write's temporary file holds all its
// bytes and before it gets its final name, writes "s" and waits to be killed: "unnamed" as the
// program writes, "named" as where the file system refuses unnamed temporary files.
//
// With "store DATA_DIR WAY" it saves each text with write_data_json as the one enabled entry of the
// data directory's store, which rewrites the hosts file as the commands do:
// WAY "in-place" as for a hosts file mounted on its own, "sudo" through sudo with the stored
// password, "sudo-in-place" both.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "entry_changes.h"
#include "file_io.h"
#include "json_text.h"
#include "system_hosts.h"

namespace {

int store_loop(const std::string& hosts, const std::string& data_dir, std::string_view way) {
  if (way != "in-place" && way != "sudo" && way != "sudo-in-place") return 2;
  zun::hosts_write_test_hooks.in_place_only = way != "sudo";
  zun::hosts_write_test_hooks.refuse_plain_write = way != "in-place";
  zun::Context context;
  context.data_dir = data_dir;
  context.hosts_path = hosts;
  const std::string texts[2] = {std::string(1 << 20, 'a'), std::string(3 << 19, 'b')};
  for (unsigned i = 0;; ++i) {
    const zun::Json entry = {{"id", "e"}, {"status", "on"}, {"content", texts[i % 2]}};
    if (!zun::write_data_json(context, entry)) return 1;
    if (::write(STDOUT_FILENO, "w", 1) != 1) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[2]) == "store")
    return store_loop(argv[1], argv[3], argv[4]);
  if (argc != 2 && argc != 3) return 2;
  if (argc == 3) {
    const std::string_view mode = argv[2];
    if (mode != "unnamed" && mode != "named") return 2;
    zun::temp_file_test_hooks.refuse_unnamed = mode == "named";
    zun::temp_file_test_hooks.before_commit = [] {
      if (::write(STDOUT_FILENO, "s", 1) != 1) _exit(1);
      for (;;) ::pause();
    };
  }
  const std::string texts[2] = {std::string(1 << 20, 'a'), std::string(3 << 19, 'b')};
  for (unsigned i = 0;; ++i) {
    if (!zun::write_system_hosts_file(argv[1], texts[i % 2])) return 1;
    if (::write(STDOUT_FILENO, "w", 1) != 1) return 0;
  }
}
