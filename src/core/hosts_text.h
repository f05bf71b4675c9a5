#pragma once

#include <string>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

// The system hosts text: the `content` of every entry whose `status` is exactly "on", in list
// order, joined by single line feeds, with nothing added before, between or after.
std::string compose_hosts_text_from(const Json& entries);
// The same, loaded from data.json; fails when the store does not parse, is not an array, or
// cannot be read (a file the user may not read, bytes that are not UTF-8).
Result<std::string> compose_hosts_text(const Context& context);

// Drops blank lines and repeated lines (compared without surrounding white space) from one text;
// the first occurrence stays exactly as written.
std::string remove_duplicate_lines_in_text(std::string_view text);
// Applies that to the `content` of every element of the list, enabled or not.
void remove_duplicate_lines(Json& entries);

}  // namespace zun
