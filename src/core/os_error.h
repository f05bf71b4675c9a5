#pragma once

#include <string>

namespace zun {

// The operating system's description of an error number, as "description (os error N)", always
// in English (the C locale's), whatever the process locale says.
std::string os_error_text(int error_number);

// The text with every "Permission denied" reworded, so that the window does not take it for the
// signal to ask for the sudo password.
std::string without_permission_signal(const std::string& text);

// An error about one of ZUN's own files (data.json, the password file, the temporary copies). The
// window takes "Permission denied" in a save's error as the sign that the system hosts file needs
// the sudo password, which cannot help with these files; so that phrase is reworded and the file
// named. Any other error comes back unchanged.
std::string own_file_error(const std::string& error, const std::string& path);

}  // namespace zun
