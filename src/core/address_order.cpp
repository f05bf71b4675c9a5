/*
 * Sorts address texts by the path the kernel would choose to each one. Each text is parsed into a
 * Candidate, find_source() asks the kernel for its source address, and find_prefixes() then adds
 * the network lengths, so it has to run after all sources are known. compare() applies the rules
 * in turn, and the first one that tells two candidates apart decides. Both families are held as 16
 * bytes so that they share one set of tables.
 */
#include "address_order.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace zun {
namespace {

using Bytes = std::array<unsigned char, 16>;

// When source_found is false, source and prefix keep their zeros and mean nothing, so compare()
// checks the flag before it uses them.
struct Candidate {
  std::string text;
  int family = 0;
  Bytes dest{};  // IPv6, an IPv4 address in its mapped form
  bool source_found = false;
  Bytes source{};
  int prefix = 0;  // of the source address's network
  std::size_t index = 0;
};

Bytes mapped(const unsigned char* v4) {
  Bytes bytes{};
  bytes[10] = bytes[11] = 0xFF;
  std::memcpy(bytes.data() + 12, v4, 4);
  return bytes;
}

// Compares bit by bit from the top, so lengths need not fall on byte borders: FC with 7 bits also
// matches FD. Zero bits match every address; bits must not exceed 128.
bool in_prefix(const Bytes& address, const Bytes& prefix, int bits) {
  for (int i = 0; i < bits; ++i) {
    const int mask = 0x80 >> (i % 8);
    if ((address[i / 8] & mask) != (prefix[i / 8] & mask)) return false;
  }
  return true;
}

struct TableRow {
  Bytes prefix;
  int bits;
  int value;
};

// glibc's built-in tables, most specific prefix first.
const std::array<TableRow, 8> kLabels = {{
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, 0},
    {{0x20, 0x02}, 16, 2},
    {{}, 96, 3},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96, 4},
    {{0xFE, 0xC0}, 10, 5},
    {{0xFC}, 7, 6},
    {{0x20, 0x01}, 32, 7},
    {{}, 0, 1},
}};
// The loopback row must precede the all-zero 96-bit row, which would match it too, and the
// zero-length row must stay last because it matches everything. Ordinary IPv6 thus gets 40 and
// IPv4 gets 10.
const std::array<TableRow, 5> kPrecedence = {{
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, 50},
    {{0x20, 0x02}, 16, 30},
    {{}, 96, 20},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96, 10},
    {{}, 0, 40},
}};

template <std::size_t N>
int look_up(const std::array<TableRow, N>& table, const Bytes& address) {
  for (const auto& row : table) {
    if (in_prefix(address, row.prefix, row.bits)) return row.value;
  }
  return 0;
}

int scope(const Bytes& a, bool v4) {
  if (v4) {
    if (a[12] == 127 || (a[12] == 169 && a[13] == 254)) return 2;
    return 14;
  }
  if (a[0] == 0xFF) return a[1] & 0x0F;
  const Bytes loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if ((a[0] == 0xFE && (a[1] & 0xC0) == 0x80) || a == loopback) return 2;
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return 5;
  return 14;
}

// The source address the kernel would use, as glibc finds it: a datagram socket connected to the
// destination, which sends nothing.
void find_source(Candidate& c) {
  const int fd = ::socket(c.family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_IP);
  // With no socket, for instance when the family is unsupported, source_found stays false and the
  // address sorts as unreachable.
  if (fd < 0) return;
  sockaddr_storage dest{};
  socklen_t length = 0;
  if (c.family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&dest);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_addr, c.dest.data() + 12, 4);
    length = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&dest);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, c.dest.data(), 16);
    length = sizeof *in6;
  }
  sockaddr_storage source{};
  socklen_t source_length = sizeof source;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dest), length) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&source), &source_length) == 0) {
    c.source_found = true;
    if (source.ss_family == AF_INET) {
      c.source = mapped(reinterpret_cast<const unsigned char*>(
          &reinterpret_cast<sockaddr_in*>(&source)->sin_addr));
    } else {
      std::memcpy(c.source.data(), &reinterpret_cast<sockaddr_in6*>(&source)->sin6_addr, 16);
    }
  }
  ::close(fd);
}

// The prefix lengths of the machine's addresses, for the sources found.
void find_prefixes(std::vector<Candidate>& candidates) {
  ifaddrs* list = nullptr;
  // On failure the prefixes stay 0, which the IPv4 rule in compare() treats as a full 32-bit mask.
  if (::getifaddrs(&list) != 0) return;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr) continue;
    Bytes address{};
    Bytes mask{};
    if (i->ifa_addr->sa_family == AF_INET) {
      address = mapped(reinterpret_cast<const unsigned char*>(
          &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr));
      mask = mapped(reinterpret_cast<const unsigned char*>(
          &reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr));
      mask[10] = mask[11] = 0;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      std::memcpy(address.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr,
                  16);
      std::memcpy(mask.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_netmask)->sin6_addr,
                  16);
    } else {
      continue;
    }
    int bits = 0;
    for (const unsigned char b : mask) bits += __builtin_popcount(b);
    for (auto& c : candidates) {
      // No break, as several destinations can share one source address.
      if (c.source_found && c.source == address) c.prefix = bits;
    }
  }
  ::freeifaddrs(list);
}

// The position of the highest set bit, counted from 1: 0x80 gives 8. Zero is handled apart because
// __builtin_clz is undefined for it.
int fls32(std::uint32_t v) {
  return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// Reads big-endian, so a higher bit is an earlier address bit. i runs from 0 to 3; word 3 is the
// whole IPv4 address in mapped form.
std::uint32_t word(const Bytes& b, int i) {
  return (std::uint32_t{b[4 * i]} << 24) | (std::uint32_t{b[4 * i + 1]} << 16) |
         (std::uint32_t{b[4 * i + 2]} << 8) | b[4 * i + 3];
}

// Negative when a goes first, positive when b does.
int compare(const Candidate& a, const Candidate& b) {
  if (a.source_found != b.source_found) return a.source_found ? -1 : 1;
  const bool a4 = a.family == AF_INET;
  const bool b4 = b.family == AF_INET;
  if (a.source_found && b.source_found) {
    const bool a_scope = scope(a.dest, a4) == scope(a.source, a4);
    const bool b_scope = scope(b.dest, b4) == scope(b.source, b4);
    if (a_scope != b_scope) return a_scope ? -1 : 1;
    const bool a_label = look_up(kLabels, a.dest) == look_up(kLabels, a.source);
    const bool b_label = look_up(kLabels, b.dest) == look_up(kLabels, b.source);
    if (a_label != b_label) return a_label ? -1 : 1;
  }
  const int a_precedence = look_up(kPrecedence, a.dest);
  const int b_precedence = look_up(kPrecedence, b.dest);
  if (a_precedence != b_precedence) return a_precedence > b_precedence ? -1 : 1;
  const int a_scope = scope(a.dest, a4);
  const int b_scope = scope(b.dest, b4);
  if (a_scope != b_scope) return a_scope < b_scope ? -1 : 1;
  if (a.source_found && b.source_found && a.family == b.family) {
    if (a4) {
      // As glibc does it: only on the source's own network, and the larger difference first.
      auto bit = [](const Candidate& c) {
        const std::uint32_t dest = word(c.dest, 3);
        const std::uint32_t source = word(c.source, 3);
        const std::uint32_t mask = c.prefix <= 0    ? 0xFFFFFFFFu
                                   : c.prefix >= 32 ? 0xFFFFFFFFu
                                                    : ~(0xFFFFFFFFu >> c.prefix);
        return (dest & mask) == (source & mask) ? fls32(dest ^ source) : 0;
      };
      const int a_bit = bit(a);
      const int b_bit = bit(b);
      if (a_bit != b_bit) return a_bit > b_bit ? -1 : 1;
    } else {
      int i = 0;
      // Skips the words in which both destinations agree with their own sources. In the next word
      // the lower top difference means the longer common prefix and goes first: differences of 0x1
      // and 0x100 give 1 and 9, so the first wins.
      while (i < 4 && word(a.dest, i) == word(a.source, i) &&
             word(b.dest, i) == word(b.source, i)) {
        ++i;
      }
      if (i < 4) {
        const int a_bit = fls32(word(a.dest, i) ^ word(a.source, i));
        const int b_bit = fls32(word(b.dest, i) ^ word(b.source, i));
        if (a_bit != b_bit) return a_bit > b_bit ? 1 : -1;
      }
    }
  }
  // Indexes are unique within the list, so only a candidate compared with itself gives 0.
  return a.index < b.index ? -1 : a.index > b.index ? 1 : 0;
}

}  // namespace

std::vector<std::string> order_like_getaddrinfo(const std::vector<std::string>& addresses) {
  std::vector<Candidate> candidates;
  std::vector<std::string> others;
  for (const auto& text : addresses) {
    Candidate c;
    c.text = text;
    c.index = candidates.size();
    unsigned char v4[4];
    // inet_pton takes bare addresses only, so host names and IPv6 texts with a zone suffix end up
    // in others.
    if (::inet_pton(AF_INET, text.c_str(), v4) == 1) {
      c.family = AF_INET;
      c.dest = mapped(v4);
    } else if (::inet_pton(AF_INET6, text.c_str(), c.dest.data()) == 1) {
      c.family = AF_INET6;
    } else {
      others.push_back(text);
      continue;
    }
    find_source(c);
    candidates.push_back(std::move(c));
  }
  find_prefixes(candidates);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return compare(a, b) < 0; });
  std::vector<std::string> ordered;
  for (auto& c : candidates) ordered.push_back(std::move(c.text));
  for (auto& text : others) ordered.push_back(std::move(text));
  return ordered;
}

}  // namespace zun
