/*
 * Checks hosts-format text the way the system resolver would read it, and reports lines that do
 * nothing or do something other than they seem to. Text is cut into lines, each line at its
 * comment or NUL, and the rest into fields: first the address, then names. check_text makes the
 * findings about single lines, and for enabled entries feeds their names to one NameMap shared by
 * the whole run, so entries must be checked in list order for the first mapping to win. The
 * findings then become messages and JSON. The last functions answer narrower questions with the
 * same line and field readers.
 */
#include "hosts_check.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "block_write.h"
#include "entry_store.h"
#include "idna.h"
#include "system_hosts.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {
namespace {

// A parsed address in network byte order. An IPv4 address fills the first four bytes and leaves
// the other twelve zero, so one comparison of the whole array serves both families.
struct Address {
  std::array<unsigned char, 16> bytes{};
  int family = 0;  // AF_INET or AF_INET6; 0 when the text is no address

  bool operator==(const Address& other) const {
    return family == other.family && bytes == other.bytes;
  }
};

// Answers family 0 for anything that does not parse. Callers test the family, not the bytes, to
// learn whether a field was an address.
Address parse_address(std::string_view text) {
  Address address;
  // inet_pton wants a terminated string; addresses are short, longer fields are no address.
  char buffer[64];
  // The limit leaves one byte for the terminator: 63 characters still fit, 64 do not.
  if (text.empty() || text.size() >= sizeof buffer) return address;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  // A colon decides the family. Without one only dotted IPv4 is tried, so a host name in the
  // address position ends with family 0.
  if (std::memchr(buffer, ':', text.size()) == nullptr) {
    if (::inet_pton(AF_INET, buffer, address.bytes.data()) == 1) address.family = AF_INET;
    return address;
  }
  // An address with a zone ("fe80::1%eth0") is no address to the resolver, which skips the line.
  if (::inet_pton(AF_INET6, buffer, address.bytes.data()) == 1) address.family = AF_INET6;
  return address;
}

// Whether an address field that is no address is an IPv6 address with a zone.
bool has_zone(std::string_view field) {
  const std::size_t percent = field.find('%');
  if (percent == std::string_view::npos || percent + 1 == field.size()) return false;
  return parse_address(field.substr(0, percent)).family == AF_INET6;
}

// The white space that separates fields for the resolver (its isspace: a carriage return too).
bool is_field_space(char c) {
  // A newline is missing here because callers cut the text into lines first.
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

// Where the resolver stops reading a line: at its comment or at a NUL. Eight bytes at a time: of
// the bytes flagged in a word, the lowest is always a real match.
std::string_view read_part(std::string_view line) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + i, sizeof word);
    // The XOR turns a '#' byte into zero, so one zero-byte test on this word and one on the
    // original find both stop characters. A borrow can flag a byte above a real match but not
    // below it, which is why only the lowest flag counts.
    const std::uint64_t hash = word ^ (kOnes * '#');
    const std::uint64_t flags = (((hash - kOnes) & ~hash) | ((word - kOnes) & ~word)) & kHighs;
    // A flag is the top bit of its byte. A '#' in byte 3 sets bit 31, and 31 >> 3 gives 3 back,
    // the offset within the word.
    if (flags != 0) return line.substr(0, i + (std::countr_zero(flags) >> 3));
  }
  // The last bytes, fewer than eight, are looked at singly, since a whole word would read past the
  // end of the view.
  for (; i < line.size(); ++i) {
    if (line[i] == '#' || line[i] == '\0') return line.substr(0, i);
  }
  return line;
}

// The first field of the text, or an empty view.
std::string_view first_field(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_field_space(text[pos])) ++pos;
  std::size_t end = pos;
  while (end < text.size() && !is_field_space(text[end])) ++end;
  return text.substr(pos, end - pos);
}

// The fields of the part of a line the resolver reads (read_part): calls `field` for each, in
// order.
template <class Field>
void for_each_field(std::string_view line, Field field) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_field_space(line[pos])) ++pos;
    std::size_t end = pos;
    while (end < line.size() && !is_field_space(line[end])) ++end;
    // Trailing white space leaves end equal to pos, so callers are not handed an empty field.
    if (end > pos) field(line.substr(pos, end - pos));
    pos = end;
  }
}

// Calls `visit(line_number, line)` for each line of the text, without its line end.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  // Numbers start at 1. A final newline opens no further line: "a\n" is one line, "a\n\nb" is
  // three, the empty one being visited too.
  std::size_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data())
                : text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Removes a single carriage return, the one of a CRLF line end. One further inside the line
    // stays and is reported by check_text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(++number, line);
    pos = end + 1;
  }
}

// Whether a name holds a space beyond ASCII, or an invisible character that looks like none.
bool has_unusual_space(std::string_view name) {
  // Plain ASCII names, the common case in long lists, leave here without being decoded.
  if (!has_non_ascii(name)) return false;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    const std::size_t length = decode_utf8_at(name, i, c);
    if (length == 0) {
      // Bytes that do not decode are stepped over one at a time, so the loop moves on and can
      // still find a space behind them.
      ++i;
      continue;
    }
    i += length;
    if (c >= 0x80 && (is_unicode_space(c) || c == 0x200B || c == 0x2060 || c == 0xFEFF)) {
      return true;
    }
  }
  return false;
}

// Folds ASCII letters only, independent of the locale. Bytes of a UTF-8 sequence pass unchanged.
char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Must fold exactly as same_name does: two names equal there but hashed differently here would
// both be stored as first mappings, and their conflict would be missed.
std::uint64_t folded_hash(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the folded bytes
  for (const char c : name) {
    h ^= static_cast<unsigned char>(fold(c));
    h *= 0x100000001b3ULL;
  }
  return h ^ (h >> 29);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The first mapping of each name (without letter case), per address family. Open addressing over
// views into the checked texts: half a million names cost no allocation per name, and a probe
// touches one 8-byte slot, fetched ahead of time, before it reads a name.
class NameMap {
 public:
  struct Mapping {
    std::uint32_t address;  // index into address()
    std::uint32_t entry;
  };

  // A name waiting to be added, with its hash worked out.
  struct Pending {
    // Points into the checked text and is not copied, so that text must outlive the map.
    const char* data;
    std::uint32_t size;
    std::uint32_t hash;
    std::uint32_t address;
    std::uint32_t line;
    bool as_ipv4;  // the IPv4 reading of an IPv6 line
  };

  // Capacity is a power of two, so that a mask can replace a division, and at least twice the
  // expected names: 1000 expected names give 2048 slots.
  explicit NameMap(std::size_t expected) {
    std::size_t capacity = 1024;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    names_.reserve(expected);
  }

  Pending pending(std::string_view name, const Address& address, std::size_t line,
                  bool as_ipv4 = false) {
    // The family goes into the hash so that the IPv4 and IPv6 mappings of one name usually start
    // at different slots. add still compares families, as hashes may collide.
    const std::uint64_t hash = folded_hash(name) + static_cast<std::uint64_t>(address.family);
    return {name.data(),
            static_cast<std::uint32_t>(name.size()),
            static_cast<std::uint32_t>(hash ^ (hash >> 32)),
            intern(address),
            static_cast<std::uint32_t>(line),
            as_ipv4};
  }

  // Only a hint: if add grows the table in between, the fetched slot is of no use but the result
  // is the same.
  void prefetch(const Pending& name) const {
    __builtin_prefetch(&slots_[name.hash & (slots_.size() - 1)]);
  }

  // The mapping that takes effect for the name, the new one when it is the first.
  Mapping add(const Pending& name, std::size_t entry) {
    // Keeps at least half the slots free, so the probe below always meets an empty one and ends.
    // With 1024 slots, the table grows once 512 names are stored. This comes before the mask is
    // taken, because growing changes it.
    if ((names_.size() + 1) * 2 > slots_.size()) grow();
    const std::string_view text(name.data, name.size);
    const int family = addresses_[name.address].family;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = name.hash & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        names_.push_back({name.data, name.size, {name.address, static_cast<std::uint32_t>(entry)}});
        // The size after the push is the index plus one, so a used slot is never 0, even for a
        // hash of 0. The third name with hash 0xABCD0001 is stored as 0xABCD000100000003.
        slots_[i] = (static_cast<std::uint64_t>(name.hash) << 32) | names_.size();
        return names_.back().mapping;
      }
      // The hash held in the slot rules out most strangers without touching names_. Only an equal
      // hash costs a look at the name itself.
      if (static_cast<std::uint32_t>(slot >> 32) != name.hash) continue;
      const Name& known = names_[static_cast<std::uint32_t>(slot) - 1];
      if (addresses_[known.mapping.address].family == family &&
          same_name({known.data, known.size}, text)) {
        // A later mapping of a known name is not stored: the first one stays and is handed back
        // for the caller to compare.
        return known.mapping;
      }
    }
  }

  const Address& address(std::uint32_t index) const { return addresses_[index]; }

 private:
  struct Name {
    const char* data;
    std::uint32_t size;
    Mapping mapping;
  };

  // Lists send most names to a handful of addresses, which are stored once; past the first few
  // distinct ones each mapping keeps its own copy (compared by value, never by index).
  std::uint32_t intern(const Address& address) {
    // The bound covers the empty list, where last_ is 0 but there is no element yet.
    if (last_ < addresses_.size() && addresses_[last_] == address) return last_;
    // Searching at most 64 addresses keeps a list with thousands of distinct ones from becoming
    // quadratic. The price is that equal addresses may sit under different indexes.
    const std::size_t shared = std::min(addresses_.size(), kSharedAddresses);
    for (std::uint32_t i = 0; i < shared; ++i) {
      if (addresses_[i] == address) return last_ = i;
    }
    addresses_.push_back(address);
    return last_ = static_cast<std::uint32_t>(addresses_.size() - 1);
  }

  // Doubles the table and places the slots anew from the hashes they carry. The names are not read
  // or compared, being distinct already, and their indexes stay valid.
  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
      if (slot == 0) continue;
      std::size_t i = (slot >> 32) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  static constexpr std::size_t kSharedAddresses = 64;
  std::vector<std::uint64_t> slots_;  // hash << 32 | (index into names_ + 1); 0 when free
  std::vector<Name> names_;
  std::vector<Address> addresses_;
  std::uint32_t last_ = 0;
};

// How IPv4 lookups read an IPv6 line: "::1" as 127.0.0.1 and "::ffff:a.b.c.d" as a.b.c.d; any
// other IPv6 address is no IPv4 address (family 0).
Address ipv4_reading(const Address& address) {
  Address v4;
  if (address.family != AF_INET6) return v4;
  static constexpr std::array<unsigned char, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 1};
  const bool mapped = std::all_of(address.bytes.begin(), address.bytes.begin() + 10,
                                  [](unsigned char b) { return b == 0; }) &&
                      address.bytes[10] == 0xFF && address.bytes[11] == 0xFF;
  if (address.bytes == kLoopback) {
    v4.bytes[0] = 127;
    v4.bytes[3] = 1;
  } else if (mapped) {
    std::copy(address.bytes.begin() + 12, address.bytes.end(), v4.bytes.begin());
  } else {
    return v4;
  }
  // Set last, so that the early returns above leave family 0, which callers take as "no IPv4
  // reading".
  v4.family = AF_INET;
  return v4;
}

// Expects a parsed address. With family 0 the conversion fails and the zeroed buffer gives an
// empty string.
std::string address_text(const Address& address) {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(address.family, address.bytes.data(), buffer, sizeof buffer);
  return buffer;
}

HostsFinding make_finding(std::size_t entry, std::size_t line, FindingKind kind,
                          std::string_view field) {
  HostsFinding finding;
  finding.entry = entry;
  finding.line = line;
  finding.kind = kind;
  finding.field = field;
  return finding;
}

// The line findings of one entry's text; with `names`, also records the enabled mappings and
// reports conflicts with earlier entries.
void check_text(std::string_view text, std::size_t entry, NameMap* names, bool multi,
                std::vector<HostsFinding>& out) {
  // Remembers where this entry's findings begin, so the sort at the end leaves those of earlier
  // entries alone.
  const std::size_t first_finding = out.size();
  // Names are collected first and added after the whole text is read, which lets the second loop
  // fetch slots ahead of their use.
  std::vector<NameMap::Pending> pending;
  // About one name a line of a block list: room made once rather than grown by copying.
  if (names != nullptr) pending.reserve(text.size() / 32 + 16);
  // Lists repeat one address on line after line: parse each new spelling once.
  std::string_view parsed_text;
  Address parsed;
  for_each_line(text, [&](std::size_t line, std::string_view line_text) {
    // A NUL or a lone carriage return before the comment: the resolver reads the line otherwise.
    const std::string_view read = read_part(line_text);
    if (read.size() < line_text.size() && line_text[read.size()] == '\0') {
      const std::string_view hash = read_part(line_text.substr(read.size() + 1));
      if (const auto lost = first_field(hash); !lost.empty()) {
        HostsFinding finding = make_finding(entry, line, FindingKind::Name, lost);
        finding.reading = NameReading::Nul;
        out.push_back(std::move(finding));
      }
    }
    if (const std::size_t cr = read.find('\r'); cr != std::string_view::npos) {
      if (const auto joined = first_field(read.substr(cr + 1)); !joined.empty()) {
        HostsFinding finding = make_finding(entry, line, FindingKind::Name, joined);
        finding.reading = NameReading::Cr;
        out.push_back(std::move(finding));
      }
    }
    bool first = true;
    bool refused = false;
    bool named = false;
    Address address;
    std::string_view address_field;
    for_each_field(read, [&](std::string_view field) {
      // Once the address is refused, the names behind it map nothing, so one finding stands for
      // the line.
      if (refused) return;
      if (first) {
        first = false;
        address_field = field;
        // Fields are never empty, so the first one always differs from the empty parsed_text and
        // is parsed. A refused spelling is remembered as well.
        if (field != parsed_text) {
          parsed_text = field;
          parsed = parse_address(field);
        }
        address = parsed;
        if (address.family == 0) {
          out.push_back(make_finding(entry, line, FindingKind::Address, field));
          refused = true;
        }
        return;
      }
      // Set before the name is judged: a line holding only a wildcard gets its wildcard finding
      // and not a missing name besides.
      named = true;
      if (field.find('*') != std::string_view::npos) {
        out.push_back(make_finding(entry, line, FindingKind::Wildcard, field));
        // Wildcards, and the URLs below, return before they are recorded, so they neither win nor
        // lose a conflict. Names with non-ASCII characters are reported yet still recorded.
        return;
      }
      if (field.find('/') != std::string_view::npos) {  // also every "://"
        out.push_back(make_finding(entry, line, FindingKind::Url, field));
        return;
      }
      if (has_unusual_space(field)) {
        out.push_back(make_finding(entry, line, FindingKind::Name, field));
      } else if (has_non_ascii(field)) {
        if (auto ascii = idna_to_ascii(field)) {
          HostsFinding finding = make_finding(entry, line, FindingKind::Idn, field);
          finding.ascii = std::move(*ascii);
          out.push_back(std::move(finding));
        }
      }
      if (names != nullptr) {
        pending.push_back(names->pending(field, address, line));
        if (const Address v4 = ipv4_reading(address); v4.family != 0) {
          pending.push_back(names->pending(field, v4, line, true));
        }
      }
    });
    if (!first && !refused && !named) {
      out.push_back(make_finding(entry, line, FindingKind::MissingName, address_field));
    }
  });
  if (names == nullptr) return;
  bool conflicts = false;
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i + kAhead < pending.size()) names->prefetch(pending[i + kAhead]);
    const auto& name = pending[i];
    const auto winner = names->add(name, entry);
    // This reference stays valid because add stores no addresses. Only pending does, and its calls
    // for this text are finished.
    const Address& winning = names->address(winner.address);
    // A repeat within one entry is not reported, nor one that leads to the same address. Addresses
    // are compared by value because equal ones may have different indexes.
    if (winner.entry == entry || winning == names->address(name.address)) continue;
    const std::string_view field(name.data, name.size);
    // One finding for a name on a line, though an IPv6 line may conflict in both families.
    if (conflicts && out.back().line == name.line && out.back().kind == FindingKind::Conflict &&
        out.back().field == field) {
      continue;
    }
    HostsFinding finding = make_finding(entry, name.line, FindingKind::Conflict, field);
    finding.winner = winner.entry;
    finding.winner_address = address_text(winning);
    finding.both_returned = multi;
    finding.as_ipv4 = name.as_ipv4;
    out.push_back(std::move(finding));
    conflicts = true;
  }
  if (conflicts) {
    // Conflicts were appended after the line findings, so they are merged back by line number.
    // Stability keeps the line findings ahead of the conflicts of the same line.
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first_finding), out.end(),
                     [](const HostsFinding& a, const HostsFinding& b) { return a.line < b.line; });
  }
}

}  // namespace

std::string_view finding_kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::Address:
      return "address";
    case FindingKind::MissingName:
      return "missing-name";
    case FindingKind::Wildcard:
      return "wildcard";
    case FindingKind::Url:
      return "url";
    case FindingKind::Conflict:
      return "conflict";
    case FindingKind::Name:
      return "name";
    case FindingKind::Idn:
      return "idn";
  }
  // Reached only by a value outside the enumeration.
  return "address";
}

// Without a NameMap no conflicts are looked for, and each finding carries entry 0.
std::vector<HostsFinding> check_hosts_lines(std::string_view text) {
  std::vector<HostsFinding> findings;
  check_text(text, 0, nullptr, false, findings);
  return findings;
}

bool maps_any_name(std::string_view text) {
  bool found = false;
  std::size_t pos = 0;
  while (!found && pos < text.size()) {
    const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data())
                : text.size();
    std::size_t fields = 0;
    bool address = false;
    for_each_field(read_part(text.substr(pos, end - pos)), [&](std::string_view field) {
      if (fields++ == 0) address = parse_address(field).family != 0;
    });
    found = address && fields > 1;
    pos = end + 1;
  }
  return found;
}

std::vector<HostsFinding> check_hosts_entries(const std::vector<CheckedEntry>& entries,
                                              const ResolverRules& rules) {
  // Only enabled entries put names into the map, so only their bytes count towards its first size.
  std::size_t enabled_bytes = 0;
  for (const auto& entry : entries) {
    if (entry.enabled) enabled_bytes += entry.content.size();
  }
  // About one name per 32 bytes of a block list.
  NameMap names(enabled_bytes / 32 + 16);
  std::vector<HostsFinding> findings;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A disabled entry still gets its line findings, but it takes no names and loses none. The
    // position in the list becomes the entry number and decides who comes first.
    check_text(entries[i].content, i, entries[i].enabled ? &names : nullptr, rules.multi, findings);
  }
  return findings;
}

std::vector<HostsFinding> check_hosts_entries(const std::vector<CheckedEntry>& entries,
                                              std::string_view system_lines,
                                              const ResolverRules& rules) {
  if (system_lines.empty()) return check_hosts_entries(entries, rules);
  std::vector<CheckedEntry> all;
  all.reserve(entries.size() + 1);
  // The system's lines go in as an enabled entry 0, ahead of the real ones, so that their mappings
  // win.
  all.push_back({kSystemHostsId, system_lines, true});
  all.insert(all.end(), entries.begin(), entries.end());
  std::vector<HostsFinding> findings;
  for (auto& finding : check_hosts_entries(all, rules)) {
    // Findings about the system lines themselves are dropped. The others move back by one: entry 2
    // losing to winner 0 becomes entry 1 losing to kSystemLinesWin, and winner 1 becomes 0.
    if (finding.entry == 0) continue;
    --finding.entry;
    if (finding.kind == FindingKind::Conflict) {
      finding.winner = finding.winner == 0 ? kSystemLinesWin : finding.winner - 1;
    }
    findings.push_back(std::move(finding));
  }
  return findings;
}

// winner_name is used for conflicts alone, and other kinds may pass an empty view.
std::string finding_text(const HostsFinding& finding, std::string_view winner_name) {
  switch (finding.kind) {
    case FindingKind::Address:
      // The finding does not record why the address was refused, so the field is examined again.
      // For "fe80::1%eth0" the message quotes "%eth0".
      if (has_zone(finding.field)) {
        return "“" + finding.field + "”带有网络接口名（" +
               finding.field.substr(finding.field.find('%')) + "），系统查询时忽略此行";
      }
      return "“" + finding.field + "”不是IPv4或IPv6地址，此行不起作用";
    case FindingKind::MissingName:
      return "地址" + finding.field + "后面没有主机名，此行不起作用";
    case FindingKind::Wildcard:
      return "hosts文件不支持通配符“*”，" + finding.field + "不起作用";
    case FindingKind::Url:
      return finding.field + "是网址或路径，不是主机名，不起作用";
    case FindingKind::Conflict: {
      const std::string family = finding.as_ipv4 ? "对IPv4查询，" : "";
      // With multi on, the lookup returns both addresses, so the text must not say that the later
      // line has no effect.
      if (finding.both_returned) {
        return family + finding.field + "也由前面的条目“" + std::string(winner_name) + "”指向" +
               finding.winner_address +
               "：/etc/host.conf中设置了multi on，查询会同时返回这两个地址，程序多半使用第一个";
      }
      return family + finding.field + "已由前面的条目“" + std::string(winner_name) + "”指向" +
             finding.winner_address +
             "，此行不起作用：系统使用hosts文件中第一个匹配的行，条目按列表顺序写入";
    }
    case FindingKind::Name:
      switch (finding.reading) {
        case NameReading::Space:
          return "名称“" + finding.field +
                 "”中含有不间断空格或其他非ASCII空白：系统把它当作名称的一部分，而不是分隔符，"
                 "这个名称查不到";
        case NameReading::Nul:
          return "此行在“" + finding.field +
                 "”之前有一个NUL字符：系统读到它就不再读此行，其后的名称不起作用";
        case NameReading::Cr:
          return "此行在“" + finding.field +
                 "”之前有一个单独的回车符（CR）：系统把它当作空格，其后的内容也算作此行地址的名称";
      }
      return {};
    case FindingKind::Idn:
      return "“" + finding.field + "”不是ASCII名称：浏览器和多数程序查询的是它的ASCII形式" +
             finding.ascii + "，不会匹配此行；请改写为" + finding.ascii;
  }
  return {};
}

// names runs parallel to entries, one display name for each index. An index outside either list
// throws through at().
OrderedJson findings_to_json(const std::vector<CheckedEntry>& entries,
                             const std::vector<std::string_view>& names,
                             const std::vector<HostsFinding>& findings) {
  OrderedJson answer = OrderedJson::array();
  for (const auto& finding : findings) {
    const bool system = finding.kind == FindingKind::Conflict && finding.winner == kSystemLinesWin;
    // The system case is decided before names.at is reached, because kSystemLinesWin stands for no
    // entry of the list.
    const std::string_view winner_name = finding.kind != FindingKind::Conflict ? std::string_view{}
                                         : system                              ? kSystemHostsName
                                                  : names.at(finding.winner);
    OrderedJson item = {{"id", std::string(entries.at(finding.entry).id)},
                        {"line", finding.line},
                        {"kind", std::string(finding_kind_name(finding.kind))},
                        {"text", finding_text(finding, winner_name)}};
    if (finding.kind == FindingKind::Conflict) {
      // Null when both addresses are returned, as neither mapping shuts out the other. The key
      // appears on conflicts only.
      item["winner"] =
          finding.both_returned
              ? OrderedJson(nullptr)
              : OrderedJson(std::string(system ? kSystemHostsId : entries.at(finding.winner).id));
    }
    if (finding.kind == FindingKind::Idn) item["ascii"] = finding.ascii;
    answer.push_back(std::move(item));
  }
  return answer;
}

Result<OrderedJson> check_entries(const Context& context) {
  const auto store = load_entry_list(context);
  if (!store) return fail(store.error());
  std::vector<CheckedEntry> entries;
  std::vector<std::string_view> names;
  // Gives a view of the string inside the element, or an empty one when the member is missing or
  // no string, so a malformed entry is checked as empty text. The store must outlive these views.
  auto text_member = [](const Json& element, const char* key) -> std::string_view {
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
  };
  for (const auto& element : store->entries) {
    // A skipped element goes into neither list, which keeps entries and names aligned. Finding
    // indexes therefore count the objects, not the raw elements of the store.
    if (!element.is_object()) continue;
    entries.push_back({text_member(element, "id"), text_member(element, "content"),
                       text_member(element, "status") == "on"});
    names.push_back(text_member(element, "name"));
  }
  // In block mode the file's lines before ZUN's block come first and win their conflicts.
  const std::string system_lines = system_lines_before_block(context);
  return findings_to_json(
      entries, names,
      check_hosts_entries(entries, system_lines, read_resolver_rules(context.host_conf_path)));
}

// Lists the lines that name the lookup, at most once per line. Lines whose address has a zone are
// included and marked, though the resolver skips them, and so are names that match only through
// their ASCII form.
std::vector<NameLine> lines_naming(std::string_view text, std::string_view lookup) {
  std::vector<NameLine> lines;
  for_each_line(text, [&](std::size_t line, std::string_view line_text) {
    bool first = true;
    bool address = false;
    bool zone = false;
    std::string_view address_field;
    bool found = false;
    bool unicode_form = false;
    for_each_field(read_part(line_text), [&](std::string_view field) {
      if (first) {
        first = false;
        address_field = field;
        address = parse_address(field).family != 0;
        zone = !address && has_zone(field);
        return;
      }
      if ((!address && !zone) || found) return;
      if (same_name(field, lookup)) {
        found = true;
        // A literal match outranks a converted one seen earlier on the line, so the line is not
        // marked as matching by its Unicode form alone.
        unicode_form = false;
      } else if (!unicode_form && has_non_ascii(field)) {
        // Conversion is tried only until one name matches. Later fields are still compared
        // literally.
        const auto ascii = idna_to_ascii(field);
        unicode_form = ascii && same_name(*ascii, lookup);
      }
    });
    if (found || unicode_form) {
      lines.push_back({line, std::string(address_field), zone, !found && unicode_form});
    }
  });
  return lines;
}

// Answers the names that no valid line maps, in the order given. Each field is compared with each
// name still open, which suits a short list of names. Lines with a zone do not count as mapping,
// unlike in lines_naming.
std::vector<std::string> unmapped_names(std::string_view text,
                                        const std::vector<std::string>& names) {
  std::vector<bool> mapped(names.size(), false);
  std::size_t left = names.size();
  for_each_line(text, [&](std::size_t, std::string_view line) {
    if (left == 0) return;
    bool first = true;
    bool address = false;
    for_each_field(read_part(line), [&](std::string_view field) {
      if (first) {
        first = false;
        address = parse_address(field).family != 0;
        return;
      }
      if (!address) return;
      for (std::size_t i = 0; i < names.size(); ++i) {
        // The mapped test keeps a name found twice from lowering left a second time.
        if (!mapped[i] && same_name(field, names[i])) {
          mapped[i] = true;
          --left;
        }
      }
    });
  });
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!mapped[i]) missing.push_back(names[i]);
  }
  return missing;
}

std::vector<std::string> own_names() {
  std::vector<std::string> names{"localhost"};
  // Zero-filled and passed one byte short, so the name is terminated even if it was cut to fit.
  char host[256] = {};
  // A host that is itself called localhost, in whatever letter case, is not listed twice.
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' &&
      !same_name(host, "localhost")) {
    names.emplace_back(host);
  }
  return names;
}

// An empty array means that localhost and the host name are both mapped. A text that cannot be
// read is an error, not a list of missing names.
Result<OrderedJson> missing_own_names(const Context& context) {
  const auto text = read_file(context);
  if (!text) return fail(text.error());
  OrderedJson answer = OrderedJson::array();
  for (auto& name : unmapped_names(*text, own_names())) answer.push_back(std::move(name));
  return answer;
}

}  // namespace zun
