#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json_text.h"
#include "result.h"

namespace zun {

// The limits of a file to import.
inline constexpr std::size_t kMaxImportBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxImportEntries = 10'000;

// The bytes of a file to import: a regular file of at most kMaxImportBytes, holding UTF-8 text.
// It is opened without blocking, so a FIFO or a device is refused rather than waited on.
Result<std::string> read_import_file(const std::string& path);

// What a file to import holds, told by its content: the entries of ZUN's JSON or YAML export, a
// JSON or YAML list of entries as data.json holds them, or else one hosts text, which becomes an
// entry named after the file (without its extension), switched off. Answers the list of elements
// as the file gives them (elements that are no entries are left for the caller to skip). Refused:
// a record of another shape (settings only, no list of entries), a list of which no element is an
// entry with a text member, more than kMaxImportEntries elements.
Result<Json> entries_of_import_text(std::string_view text, const std::string& path);

// The name a hosts file's entry takes: the file's name without its folder and its extension.
std::string import_name_of_path(const std::string& path);

}  // namespace zun
