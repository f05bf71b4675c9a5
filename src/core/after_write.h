#pragma once

#include <chrono>
#include <string>

#include "data_dir.h"

namespace zun {

// The user's own command after a successful write of the system hosts file (the setting
// advanced.afterWriteCommand), such as flushing a DNS cache. It runs as this process's user, never
// through sudo, with `/bin/sh -c`, in a process group of its own, with no input and its output
// dropped. It may take up to a limit (30 s); then its process group is killed. How it ended, and
// the first line of its standard error, go to the log. Starting it returns at once: a watcher
// thread waits for it.

// Starts the command of config.json, when one is set.
void start_after_write_command(const Context& context);
// Starts `command` (for tests and callers that already hold the settings).
void start_after_write_command(const Context& context, const std::string& command);

// Waits until every command started by this process has ended or been killed; each takes at most
// its limit. Programs call it before they exit, so that no command is cut off unwatched.
void wait_for_after_write_commands();

// Seams for tests, never set by the programs.
struct AfterWriteTestHooks {
  std::chrono::milliseconds limit{30'000};
};
inline AfterWriteTestHooks after_write_test_hooks;

}  // namespace zun
