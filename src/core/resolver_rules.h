#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zun {

// How glibc's resolver reads the hosts file on this machine, from /etc/host.conf.
struct ResolverRules {
  // "multi on": a lookup returns the addresses of every line that maps the name, not only the
  // first line's.
  bool multi = false;
};

// The rules of a host.conf text: the last "multi" line decides ("on" or "off", any letter case);
// none means off.
ResolverRules parse_host_conf(std::string_view text);
// The rules of the file at `path`; a missing or unreadable file gives the defaults.
ResolverRules read_resolver_rules(const std::string& host_conf_path);

// The "hosts:" line of nsswitch.conf: the sources a lookup asks, in order.
struct HostsSources {
  bool found = false;                // the file has a "hosts:" line
  std::string line;                  // that line as written, without its line end
  std::vector<std::string> sources;  // "files", "dns", "mymachines", ... in order
  // Whether "files" is asked, and the sources asked before it.
  bool consults_files() const;
  std::vector<std::string> before_files() const;
};

HostsSources parse_nsswitch_hosts(std::string_view text);
// A missing file is read as glibc reads it: "hosts: dns [!UNAVAIL=return] files".
HostsSources read_nsswitch_hosts(const std::string& nsswitch_path);

}  // namespace zun
