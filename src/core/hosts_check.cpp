#include "hosts_check.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "block_write.h"
#include "entry_store.h"
#include "system_hosts.h"

namespace zun {
namespace {

struct Address {
  std::array<unsigned char, 16> bytes{};
  int family = 0;  // AF_INET or AF_INET6; 0 when the text is no address

  bool operator==(const Address& other) const {
    return family == other.family && bytes == other.bytes;
  }
};

Address parse_address(std::string_view text) {
  Address address;
  // inet_pton wants a terminated string; addresses are short, longer fields are no address.
  char buffer[64];
  if (text.empty() || text.size() >= sizeof buffer) return address;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  if (std::memchr(buffer, ':', text.size()) == nullptr) {
    if (::inet_pton(AF_INET, buffer, address.bytes.data()) == 1) address.family = AF_INET;
    return address;
  }
  // A link-local address may name its interface ("fe80::1%eth0"); the resolver accepts it.
  if (char* zone = std::strchr(buffer, '%'); zone != nullptr && zone[1] != '\0') *zone = '\0';
  if (::inet_pton(AF_INET6, buffer, address.bytes.data()) == 1) address.family = AF_INET6;
  return address;
}

bool is_field_space(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// The fields of one line without its comment: calls `field` for each, in order.
template <class Field>
void for_each_field(std::string_view line, Field field) {
  if (const void* hash = std::memchr(line.data(), '#', line.size())) {
    line = line.substr(0, static_cast<const char*>(hash) - line.data());
  }
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_field_space(line[pos])) ++pos;
    std::size_t end = pos;
    while (end < line.size() && !is_field_space(line[end])) ++end;
    if (end > pos) field(line.substr(pos, end - pos));
    pos = end;
  }
}

// Calls `visit(line_number, line)` for each line of the text, without its line end.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::size_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data())
                : text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(++number, line);
    pos = end + 1;
  }
}

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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
    const char* data;
    std::uint32_t size;
    std::uint32_t hash;
    std::uint32_t address;
    std::uint32_t line;
  };

  explicit NameMap(std::size_t expected) {
    std::size_t capacity = 1024;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    names_.reserve(expected);
  }

  Pending pending(std::string_view name, const Address& address, std::size_t line) {
    const std::uint64_t hash = folded_hash(name) + static_cast<std::uint64_t>(address.family);
    return {name.data(), static_cast<std::uint32_t>(name.size()),
            static_cast<std::uint32_t>(hash ^ (hash >> 32)), intern(address),
            static_cast<std::uint32_t>(line)};
  }

  void prefetch(const Pending& name) const {
    __builtin_prefetch(&slots_[name.hash & (slots_.size() - 1)]);
  }

  // The mapping that takes effect for the name, the new one when it is the first.
  Mapping add(const Pending& name, std::size_t entry) {
    if ((names_.size() + 1) * 2 > slots_.size()) grow();
    const std::string_view text(name.data, name.size);
    const int family = addresses_[name.address].family;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = name.hash & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        names_.push_back({name.data, name.size, {name.address, static_cast<std::uint32_t>(entry)}});
        slots_[i] = (static_cast<std::uint64_t>(name.hash) << 32) | names_.size();
        return names_.back().mapping;
      }
      if (static_cast<std::uint32_t>(slot >> 32) != name.hash) continue;
      const Name& known = names_[static_cast<std::uint32_t>(slot) - 1];
      if (addresses_[known.mapping.address].family == family &&
          same_name({known.data, known.size}, text)) {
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
    if (last_ < addresses_.size() && addresses_[last_] == address) return last_;
    const std::size_t shared = std::min(addresses_.size(), kSharedAddresses);
    for (std::uint32_t i = 0; i < shared; ++i) {
      if (addresses_[i] == address) return last_ = i;
    }
    addresses_.push_back(address);
    return last_ = static_cast<std::uint32_t>(addresses_.size() - 1);
  }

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

std::string address_text(const Address& address) {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(address.family, address.bytes.data(), buffer, sizeof buffer);
  return buffer;
}

// The line findings of one entry's text; with `names`, also records the enabled mappings and
// reports conflicts with earlier entries.
void check_text(std::string_view text, std::size_t entry, NameMap* names,
                std::vector<HostsFinding>& out) {
  const std::size_t first_finding = out.size();
  std::vector<NameMap::Pending> pending;
  // Lists repeat one address on line after line: parse each new spelling once.
  std::string_view parsed_text;
  Address parsed;
  for_each_line(text, [&](std::size_t line, std::string_view line_text) {
    bool first = true;
    bool refused = false;
    bool named = false;
    Address address;
    std::string_view address_field;
    for_each_field(line_text, [&](std::string_view field) {
      if (refused) return;
      if (first) {
        first = false;
        address_field = field;
        if (field != parsed_text) {
          parsed_text = field;
          parsed = parse_address(field);
        }
        address = parsed;
        if (address.family == 0) {
          out.push_back({entry, line, FindingKind::Address, std::string(field), 0, {}});
          refused = true;
        }
        return;
      }
      named = true;
      if (field.find('*') != std::string_view::npos) {
        out.push_back({entry, line, FindingKind::Wildcard, std::string(field), 0, {}});
        return;
      }
      if (field.find('/') != std::string_view::npos) {  // also every "://"
        out.push_back({entry, line, FindingKind::Url, std::string(field), 0, {}});
        return;
      }
      if (names != nullptr) pending.push_back(names->pending(field, address, line));
    });
    if (!first && !refused && !named) {
      out.push_back({entry, line, FindingKind::MissingName, std::string(address_field), 0, {}});
    }
  });
  if (names == nullptr) return;
  bool conflicts = false;
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i + kAhead < pending.size()) names->prefetch(pending[i + kAhead]);
    const auto& name = pending[i];
    const auto winner = names->add(name, entry);
    const Address& winning = names->address(winner.address);
    if (winner.entry != entry && !(winning == names->address(name.address))) {
      out.push_back({entry, name.line, FindingKind::Conflict, std::string(name.data, name.size),
                     winner.entry, address_text(winning)});
      conflicts = true;
    }
  }
  if (conflicts) {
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
  }
  return "address";
}

std::vector<HostsFinding> check_hosts_lines(std::string_view text) {
  std::vector<HostsFinding> findings;
  check_text(text, 0, nullptr, findings);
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
    for_each_field(text.substr(pos, end - pos), [&](std::string_view field) {
      if (fields++ == 0) address = parse_address(field).family != 0;
    });
    found = address && fields > 1;
    pos = end + 1;
  }
  return found;
}

std::vector<HostsFinding> check_hosts_entries(const std::vector<CheckedEntry>& entries) {
  std::size_t enabled_bytes = 0;
  for (const auto& entry : entries) {
    if (entry.enabled) enabled_bytes += entry.content.size();
  }
  // About one name per 32 bytes of a block list.
  NameMap names(enabled_bytes / 32 + 16);
  std::vector<HostsFinding> findings;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    check_text(entries[i].content, i, entries[i].enabled ? &names : nullptr, findings);
  }
  return findings;
}

std::vector<HostsFinding> check_hosts_entries(const std::vector<CheckedEntry>& entries,
                                              std::string_view system_lines) {
  if (system_lines.empty()) return check_hosts_entries(entries);
  std::vector<CheckedEntry> all;
  all.reserve(entries.size() + 1);
  all.push_back({kSystemHostsId, system_lines, true});
  all.insert(all.end(), entries.begin(), entries.end());
  std::vector<HostsFinding> findings;
  for (auto& finding : check_hosts_entries(all)) {
    if (finding.entry == 0) continue;
    --finding.entry;
    if (finding.kind == FindingKind::Conflict) {
      finding.winner = finding.winner == 0 ? kSystemLinesWin : finding.winner - 1;
    }
    findings.push_back(std::move(finding));
  }
  return findings;
}

std::string finding_text(const HostsFinding& finding, std::string_view winner_name) {
  switch (finding.kind) {
    case FindingKind::Address:
      return "“" + finding.field + "”不是IPv4或IPv6地址，此行不起作用";
    case FindingKind::MissingName:
      return "地址" + finding.field + "后面没有主机名，此行不起作用";
    case FindingKind::Wildcard:
      return "hosts文件不支持通配符“*”，" + finding.field + "不起作用";
    case FindingKind::Url:
      return finding.field + "是网址或路径，不是主机名，不起作用";
    case FindingKind::Conflict:
      return finding.field + "已由前面的条目“" + std::string(winner_name) + "”指向" +
             finding.winner_address +
             "，此行不起作用：系统使用hosts文件中第一个匹配的行，条目按列表顺序写入";
  }
  return {};
}

OrderedJson findings_to_json(const std::vector<CheckedEntry>& entries,
                             const std::vector<std::string_view>& names,
                             const std::vector<HostsFinding>& findings) {
  OrderedJson answer = OrderedJson::array();
  for (const auto& finding : findings) {
    const bool system = finding.kind == FindingKind::Conflict && finding.winner == kSystemLinesWin;
    const std::string_view winner_name = finding.kind != FindingKind::Conflict ? std::string_view{}
                                         : system                              ? kSystemHostsName
                                                  : names.at(finding.winner);
    OrderedJson item = {{"id", std::string(entries.at(finding.entry).id)},
                        {"line", finding.line},
                        {"kind", std::string(finding_kind_name(finding.kind))},
                        {"text", finding_text(finding, winner_name)}};
    if (finding.kind == FindingKind::Conflict) {
      item["winner"] = std::string(system ? kSystemHostsId : entries.at(finding.winner).id);
    }
    answer.push_back(std::move(item));
  }
  return answer;
}

Result<OrderedJson> check_entries(const Context& context) {
  const auto store = load_entry_list(context);
  if (!store) return fail(store.error());
  std::vector<CheckedEntry> entries;
  std::vector<std::string_view> names;
  auto text_member = [](const Json& element, const char* key) -> std::string_view {
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
  };
  for (const auto& element : store->entries) {
    if (!element.is_object()) continue;
    entries.push_back({text_member(element, "id"), text_member(element, "content"),
                       text_member(element, "status") == "on"});
    names.push_back(text_member(element, "name"));
  }
  // In block mode the file's lines before ZUN's block come first and win their conflicts.
  const std::string system_lines = system_lines_before_block(context);
  return findings_to_json(entries, names, check_hosts_entries(entries, system_lines));
}

std::vector<std::string> unmapped_names(std::string_view text,
                                        const std::vector<std::string>& names) {
  std::vector<bool> mapped(names.size(), false);
  std::size_t left = names.size();
  for_each_line(text, [&](std::size_t, std::string_view line) {
    if (left == 0) return;
    bool first = true;
    bool address = false;
    for_each_field(line, [&](std::string_view field) {
      if (first) {
        first = false;
        address = parse_address(field).family != 0;
        return;
      }
      if (!address) return;
      for (std::size_t i = 0; i < names.size(); ++i) {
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
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' &&
      !same_name(host, "localhost")) {
    names.emplace_back(host);
  }
  return names;
}

Result<OrderedJson> missing_own_names(const Context& context) {
  const auto text = read_file(context);
  if (!text) return fail(text.error());
  OrderedJson answer = OrderedJson::array();
  for (auto& name : unmapped_names(*text, own_names())) answer.push_back(std::move(name));
  return answer;
}

}  // namespace zun
