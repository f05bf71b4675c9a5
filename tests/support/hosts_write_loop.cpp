// Rewrites the hosts file at argv[1] forever, alternating two large texts, and writes one byte to
// standard output after each complete write. Used to kill a writer at arbitrary points.
//
// With a second argument it stops instead, once the first write's temporary file holds all its
// bytes and before it gets its final name, writes "s" and waits to be killed: "unnamed" as the
// program writes, "named" as where the file system refuses unnamed temporary files.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "file_io.h"
#include "system_hosts.h"

int main(int argc, char** argv) {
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
