#pragma once

#include <string>

namespace zun {

// The operating system's description of an error number, as "description (os error N)".
std::string os_error_text(int error_number);

}  // namespace zun
