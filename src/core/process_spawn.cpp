/*
 * Starts a program through posix_spawn with chosen standard streams, environment and signal state.
 * spawn_program turns its arguments into file actions and attributes that the child applies before
 * the program runs, and answers with a pid or an error number. environment_in_c_locale builds a
 * variable list fit to be passed to it.
 */
#include "process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace zun {
namespace {

// The result points into the strings themselves, so they must outlive it unchanged. The closing
// null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

void give_stream(posix_spawn_file_actions_t& actions, int fd, int target, int null_flags) {
  if (fd < 0) {
    posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_flags, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, fd, target);
  }
}

}  // namespace

std::vector<std::string> environment_in_c_locale() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // An inherited LC_ALL is dropped, so that the one added below is the only one.
    if (!variable.starts_with("LC_ALL=")) variables.emplace_back(variable);
  }
  variables.emplace_back("LC_ALL=C");
  return variables;
}

Spawned spawn_program(const std::string& program, std::vector<std::string> arguments,
                      const std::optional<std::vector<std::string>>& environment,
                      SpawnStreams streams, SpawnOptions options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  give_stream(actions, streams.in, STDIN_FILENO, O_RDONLY);
  give_stream(actions, streams.out, STDOUT_FILENO, O_WRONLY);
  give_stream(actions, streams.err, STDERR_FILENO, O_WRONLY);
  // File actions run in the order they were added: the streams are in place before everything from
  // 3 up is closed.
  if (options.close_others) posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // Blocked and ignored signals survive exec, so both are reset here.
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_group) {
    // Group 0 means a new group whose id is the child's pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> argv = pointers(arguments);
  std::vector<std::string> variables;
  std::vector<char*> envp;
  char** env = environ;
  if (environment) {
    // The copy gives writable strings, and lives outside this block so that env stays valid until
    // the spawn.
    variables = *environment;
    envp = pointers(variables);
    env = envp.data();
  }
  Spawned spawned;
  spawned.error =
      options.search_path
          ? ::posix_spawnp(&spawned.pid, program.c_str(), &actions, &attributes, argv.data(), env)
          : ::posix_spawn(&spawned.pid, program.c_str(), &actions, &attributes, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace zun
