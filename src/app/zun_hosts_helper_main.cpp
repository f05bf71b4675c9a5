// zun-hosts-helper: run as root by pkexec under the polkit action app.zun.ZUN.write-hosts, it
// replaces the system hosts file with the texts the program sends on standard input, and does
// nothing else. The file is the one it was built for; arguments and environment are ignored.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data_dir.h"
#include "hosts_helper.h"

int main() {
  // A new file gets the usual rw-r--r--, whatever mask the caller had.
  ::umask(022);
  // A program that went away leaves an answer unsent, not a helper killed midway.
  ::signal(SIGPIPE, SIG_IGN);
  const auto end =
      zun::serve_hosts_requests(STDIN_FILENO, STDOUT_FILENO, zun::get_system_hosts_path());
  return end == zun::HelperEnd::BadRequest || end == zun::HelperEnd::TooLarge ? 2 : 0;
}
