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
// command line, and the buffer that held it for the pipe is wiped once written. The exit status is
// not judged here. The command sees this process's environment with LC_ALL=C, so that sudo's
// messages are the English ones the failure tests look for.
Result<CommandOutput> run_with_password(const std::string& command, std::string_view password);

// Standard error, then " - " and standard output when that is not empty; both decoded as UTF-8
// with U+FFFD for invalid bytes.
std::string command_failure_text(std::string_view standard_error, std::string_view standard_output);

bool is_password_error(std::string_view text);
// Whether sudo itself refused the password, as it says under LC_ALL=C ("Sorry, try again.", "1
// incorrect password attempt"), rather than a command it ran having failed.
bool is_refused_password(std::string_view text);
bool is_permission_error(std::string_view text);

// Marks the process as not dumpable from now on, so that no core dump or debugger attached without
// privilege sees a password it holds. Called wherever a password enters the process; there is no
// way back, as copies of it may stay in memory the program does not own.
void keep_passwords_out_of_core_dumps();

// The path rewritten to stand between two single quotes on an sh command line.
std::string quote_for_shell(std::string_view path);

}  // namespace zun
