// Rewrites the hosts file at argv[1] forever, alternating two large texts, and writes one byte to
// standard output after each complete write. Used to kill a writer at arbitrary points.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "system_hosts.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string texts[2] = {std::string(1 << 20, 'a'), std::string(3 << 19, 'b')};
  for (unsigned i = 0;; ++i) {
    if (!zun::write_system_hosts_file(argv[1], texts[i % 2])) return 1;
    if (::write(STDOUT_FILENO, "w", 1) != 1) return 0;
  }
}
