// Takes the folder lock on argv[1], says "locked" on standard output once it holds it, and keeps
// it until its standard input ends (or it is killed). Exits with 3, saying "unlocked", when the
// lock could not be taken.
#include <unistd.h>

#include <cstdio>

#include "folder_lock.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const zun::FolderLock lock(argv[1]);
  if (!lock.held()) {
    std::fputs("unlocked\n", stdout);
    return 3;
  }
  std::fputs("locked\n", stdout);
  std::fflush(stdout);
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
