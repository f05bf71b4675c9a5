#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data_dir.h"
#include "json_text.h"
#include "resolver_rules.h"
#include "result.h"

namespace zun {

// Hints about lines of the entries that do nothing, or that another entry overrides. Quiet by
// design: comments, blank lines, the same name sent to the same address by two entries, and an
// IPv4 and an IPv6 line for one name are all fine. The lines are read as glibc's resolver reads
// them: fields end at any ASCII white space (a lone carriage return included), a line ends at a
// NUL or a '#', and an address with a zone ("fe80::1%eth0") makes the resolver skip the line.

enum class FindingKind : std::uint8_t {
  Address,      // the first field is not an IPv4 or IPv6 address (or has a zone, "%eth0")
  MissingName,  // an address with no name after it
  Wildcard,     // a name containing '*', which the hosts file does not expand
  Url,          // a name containing "://" or '/'
  Conflict,     // an earlier enabled entry sends the name to another address of the same family
  Name,         // the resolver reads the name otherwise than it looks (see NameReading)
  Idn,          // a name that is not ASCII; lookups ask for its ASCII form and never match it
};

// Why a name is read otherwise than it looks.
enum class NameReading : std::uint8_t {
  Space,  // a no-break space or another space beyond ASCII is part of the name, not a separator
  Nul,    // a NUL ends the line for the resolver: the names after it are lost
  Cr,     // a lone carriage return separates fields: what follows it belongs to this line
};

std::string_view finding_kind_name(FindingKind kind);

struct CheckedEntry {
  std::string_view id;
  std::string_view content;
  bool enabled = false;
};

struct HostsFinding {
  std::size_t entry = 0;  // index into the checked entries
  std::size_t line = 0;   // 1-based
  FindingKind kind = FindingKind::Address;
  std::string field;           // the address or name the finding is about
  std::size_t winner = 0;      // for a conflict: the entry whose line takes effect (or, when
                               // both are returned, the earlier entry), or kSystemLinesWin when
                               // a line of the system hosts file does
  std::string winner_address;  // for a conflict: the earlier line's address, as the family reads it
  bool both_returned = false;  // for a conflict under "multi on": lookups return both addresses
  bool as_ipv4 = false;        // for a conflict: the line is IPv6 ("::1", "::ffff:a.b.c.d"), read
                               // as an IPv4 address by IPv4 lookups
  NameReading reading = NameReading::Space;  // for kind Name
  std::string ascii;                         // for kind Idn: the name's ASCII form
};

inline constexpr std::size_t kSystemLinesWin = static_cast<std::size_t>(-1);
// The system hosts item, which the window lists first; named as the winner of a conflict.
inline constexpr std::string_view kSystemHostsId = "99999";
inline constexpr std::string_view kSystemHostsName = "系统配置";

// Findings on the lines of one text alone (no conflicts), in line order.
std::vector<HostsFinding> check_hosts_lines(std::string_view text);

// Whether some line of the text maps an address to a name: what makes a text a hosts list.
bool maps_any_name(std::string_view text);

// Line findings for every entry and conflicts between the enabled ones, in list order and, within
// an entry, in line order. Lookups take the first match in file order and the hosts text holds
// the enabled entries in list order, so the earlier entry's line wins a conflict; with "multi on"
// lookups return both addresses and no line wins. IPv4 lookups read "::1" as 127.0.0.1 and
// "::ffff:a.b.c.d" as a.b.c.d, so such lines take part in IPv4 conflicts too.
std::vector<HostsFinding> check_hosts_entries(const std::vector<CheckedEntry>& entries,
                                              const ResolverRules& rules = {});
// The same when the file holds other lines before the entries' (`system_lines`, as in block
// mode, where the lines before ZUN's block stay): a conflict that one of them wins has the winner
// kSystemLinesWin; those lines themselves get no findings.
std::vector<HostsFinding> check_hosts_entries(const std::vector<CheckedEntry>& entries,
                                              std::string_view system_lines,
                                              const ResolverRules& rules = {});

// The short explanation shown with a finding.
std::string finding_text(const HostsFinding& finding, std::string_view winner_name);

// The findings as JSON objects {"id", "line", "kind", "text"}, with "winner" for a conflict (the
// id of the entry whose line takes effect, null when both addresses are returned) and "ascii" for
// an international name.
OrderedJson findings_to_json(const std::vector<CheckedEntry>& entries,
                             const std::vector<std::string_view>& names,
                             const std::vector<HostsFinding>& findings);

// The check over the entries of data.json, under the rules of the context's host.conf.
Result<OrderedJson> check_entries(const Context& context);

// A line of a text that names a host, read as the resolver reads it.
struct NameLine {
  std::size_t line = 0;       // 1-based
  std::string address;        // the first field as written
  bool zone = false;          // the address has a zone: lookups skip the line
  bool unicode_form = false;  // the line writes the name in the form that is not ASCII, which
                              // lookups of its ASCII form never match
};

// The lines of the text that map `lookup` (an ASCII name, compared without letter case), or
// would map it but for a zone or the form of the name, in line order.
std::vector<NameLine> lines_naming(std::string_view text, std::string_view lookup);

// The names among `names` that no line of the text maps to an address (names compared without
// letter case; comments and lines without an address map nothing), in the order given.
std::vector<std::string> unmapped_names(std::string_view text,
                                        const std::vector<std::string>& names);

// The names a machine needs in its hosts file: "localhost" and its own host name.
std::vector<std::string> own_names();

// Which of own_names() the system hosts file lacks, as a JSON array of texts; [] when it maps
// them all.
Result<OrderedJson> missing_own_names(const Context& context);

}  // namespace zun
