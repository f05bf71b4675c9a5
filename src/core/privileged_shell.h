#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace zun {

// What a finished shell command left behind.
struct CommandOutput {
  int wait_status = 0;  // as waitpid() reports it
  std::string standard_output;
  std::string standard_error;

  // True when the process ended normally with exit code 0.
  bool success() const;
};

// Runs `sh -c command` with the password and one line feed on standard input, then end of input.
// Both output streams are read in full while the process runs. The password never reaches a
// command line. The exit status is not judged here. The command sees this process's environment
// with LC_ALL=C, so that sudo's messages are the English ones the failure tests look for.
Result<CommandOutput> run_with_password(const std::string& command, std::string_view password);

// Standard error, then " - " and standard output when that is not empty; both decoded as UTF-8
// with U+FFFD for invalid bytes.
std::string command_failure_text(std::string_view standard_error, std::string_view standard_output);

bool is_password_error(std::string_view text);
bool is_permission_error(std::string_view text);

// The path rewritten to stand between two single quotes on an sh command line.
std::string quote_for_shell(std::string_view path);

}  // namespace zun
