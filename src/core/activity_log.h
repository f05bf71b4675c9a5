#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "data_dir.h"
#include "result.h"

namespace zun {

// "DDDDD-HH:MM:SS": whole days since the epoch (at least five digits) and the UTC time of day;
// "unknown" before the epoch. Worked out in whole seconds, so it holds for any clock value.
std::string log_stamp(std::chrono::sys_seconds when);
// The same for a finer reading, taken to the second that contains it.
std::string log_stamp(std::chrono::system_clock::time_point when);

// Appends "[stamp] message\n" to log/log.log with one write, stamped by the context's clock,
// recreating the directory when it is gone. Callers ignore the outcome: a lost log line never
// changes a command's result.
Result<void> append_log(const Context& context, std::string_view message);

}  // namespace zun
