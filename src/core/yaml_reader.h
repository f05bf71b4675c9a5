#pragma once

#include <cstddef>
#include <string_view>

#include "json_text.h"
#include "result.h"

namespace zun {

// Reads the first document of a YAML text as a JSON value. Quoted and block scalars are strings;
// plain scalars follow the core schema of YAML 1.2 (null, true/false, integers, floats, and
// strings for everything else). Mapping keys must be scalars. Errors carry the reader's message
// with its line and column. A value that would grow beyond `max_nodes` nodes once its aliases
// are expanded, or nest deeper than kMaxJsonDepth, is refused.
Result<Json> parse_yaml(std::string_view text, std::size_t max_nodes);

}  // namespace zun
