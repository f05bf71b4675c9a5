#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zun {

// The standard streams of a started program: a descriptor of the caller's, or -1 for /dev/null.
struct SpawnStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

struct SpawnOptions {
  bool own_group = false;     // a process group of its own, so a limit can end all it started
  bool close_others = false;  // nothing of the caller beyond the three streams reaches it
  bool search_path = false;   // `program` is looked up on PATH
};

// This process's environment with LC_ALL=C: a program started with it answers in untranslated
// English, whose phrases the command layer looks for.
std::vector<std::string> environment_in_c_locale();

// Starts `program` with `arguments` (the first is its name) and `environment` (the caller's when
// absent), every signal unblocked and SIGPIPE at its default, as a shell would start it. Answers
// the child's pid, or the error number.
struct Spawned {
  pid_t pid = -1;
  int error = 0;
};
Spawned spawn_program(const std::string& program, std::vector<std::string> arguments,
                      const std::optional<std::vector<std::string>>& environment,
                      SpawnStreams streams, SpawnOptions options = {});

}  // namespace zun
