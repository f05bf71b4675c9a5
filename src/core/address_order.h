#pragma once

#include <string>
#include <vector>

namespace zun {

// The addresses in the order getaddrinfo gives them on this machine: glibc sorts the answers of a
// lookup by the destination address selection of RFC 3484 with its built-in tables (reachable
// first, matching scope, matching label, higher precedence, smaller scope, the longer common
// prefix with the source address the kernel would use), keeping the given order otherwise. The
// rules that need /etc/gai.conf or the IPv6 address flags are left out. Texts that are no address
// keep their place at the end.
std::vector<std::string> order_like_getaddrinfo(const std::vector<std::string>& addresses);

}  // namespace zun
