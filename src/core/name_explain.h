#pragma once

#include <chrono>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// Why a name resolves as it does on this machine, for the question "why doesn't this name work?".
// Reads the store, the hosts file, host.conf, nsswitch.conf and the running processes; changes
// nothing. The answer: {"name" (as lookups ask for it), "lines" (every line of an entry that maps
// it, switched-off entries too), "effective" (what a lookup through the composed hosts text
// returns, in getaddrinfo's order), "resolved" (what getaddrinfo answers now, or {"error"}),
// "hostsConsulted" ({"files", "before", "nsswitch"}), "caches" ([{"name", "command"}]),
// "advice" (texts in the order to try them)}. An empty, over-long or malformed name is refused.
Result<OrderedJson> explain_name(const Context& context, std::string_view name);

// The addresses getaddrinfo answers for the name, waiting at most `bound`; an error text when it
// fails or takes longer (the lookup is then left to finish on its own).
Result<std::vector<std::string>> resolve_name(std::string_view name,
                                              std::chrono::milliseconds bound);

}  // namespace zun
