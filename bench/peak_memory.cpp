// Runs a program and writes the most memory it had resident, for the whole-process memory
// figures:   peak_memory OUT_FILE PROGRAM [ARGS...]
// Standard input, output and error are the program's own; OUT_FILE receives "KILOBYTES\n" and the
// exit status is the program's.
//
// The kernel's figure for a child (ru_maxrss) is the larger of the child's own peak and the peak
// of the process it was started from, which a program started straight from a benchmark holding
// a large store would see instead. Started from this small process, the child's own peak is the
// larger by far.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak_memory OUT_FILE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
      error != 0) {
    std::perror("peak_memory: posix_spawn");
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 127;
  std::fprintf(out, "%ld\n", usage.ru_maxrss);
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
