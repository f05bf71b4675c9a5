/*
 * Checks how resolver settings are read from host.conf and nsswitch.conf text, using tables of
 * input text and expected results. Rows are parsed straight from strings, while a path that does
 * not exist stands for an absent file and must yield the defaults. The loops put the row's text in
 * the failure message, because many rows share one test.
 */
#include "resolver_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zun {
namespace {

// Keyword and value match in either case but only as whole words, so `multiple on` does not count,
// nor does `multi` without a value.
TEST(HostConf, TheLastMultiLineDecides) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"multi on\n", true},
      {"# The \"order\" line is only used by old versions of the C library.\norder hosts,bind\n"
       "multi on\n",
       true},
      {"MULTI On\n", true},
      {"  multi\ton  # all addresses\n", true},
      {"multi on\nmulti off\n", false},
      {"multi off\nmulti on", true},
      {"# multi on\n", false},
      {"multiple on\nmulti\n", false},
      {"multi maybe\n", false},
      {"", false},
  };
  for (const auto& [text, multi] : cases) EXPECT_EQ(parse_host_conf(text).multi, multi) << text;
}

TEST(HostConf, AMissingFileIsMultiOff) {
  EXPECT_FALSE(read_resolver_rules("/nonexistent/host.conf").multi);
}

TEST(Nsswitch, ReadsTheSourcesOfTheHostsLine) {
  struct Case {
    std::string text;
    std::vector<std::string> sources;
    // Sources listed ahead of `files`. Without `files` this is the whole list: `hosts: dns #
    // files` gives {dns}.
    std::vector<std::string> before;
    bool files;
  };
  const std::vector<Case> cases = {
      {"passwd: files\nhosts:          files dns\n", {"files", "dns"}, {}, true},
      {"hosts: files mdns4_minimal [NOTFOUND=return] dns myhostname\n",
       {"files", "mdns4_minimal", "dns", "myhostname"},
       {},
       true},
      {"hosts: resolve [!UNAVAIL=return] files myhostname dns\n",
       {"resolve", "files", "myhostname", "dns"},
       {"resolve"},
       true},
      {"hosts: dns # files\n", {"dns"}, {"dns"}, false},
      {"#hosts: files\nHOSTS: DNS Files\nhosts: dns\n", {"dns"}, {"dns"}, false},
      {"hostsx: files\n", {"dns", "files"}, {"dns"}, true},
  };
  for (const auto& c : cases) {
    auto hosts = parse_nsswitch_hosts(c.text);
    // `hostsx: files` holds no hosts line, so the defaults of an absent file apply: dns, then
    // files.
    if (!hosts.found) hosts = read_nsswitch_hosts("/nonexistent/nsswitch.conf");
    EXPECT_EQ(hosts.sources, c.sources) << c.text;
    EXPECT_EQ(hosts.before_files(), c.before) << c.text;
    EXPECT_EQ(hosts.consults_files(), c.files) << c.text;
  }
  const auto line = parse_nsswitch_hosts("hosts:\tfiles dns\r\n");
  EXPECT_EQ(line.line, "hosts:\tfiles dns");
}

}  // namespace
}  // namespace zun
