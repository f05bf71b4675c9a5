#pragma once

#include <string>
#include <string_view>

#include "data_dir.h"
#include "json_text.h"
#include "managed_block.h"
#include "result.h"

namespace zun {

// Where the writer of the system hosts file meets ZUN's block (managed_block.h): the scope the
// settings ask for, the bytes a write in block mode puts in place, and the lines that stay
// outside the block, for the window and the hints.

// The scope of advanced.writeScope; the whole file when config.json cannot be read.
WriteScope write_scope(const Context& context);

// The text that the block goes into at the next write in block mode, given the file's bytes: the
// file as it is; but when it has no block and holds ZUN's own last write (a write of the whole
// file), the file as it was before ZUN first wrote it (backup/hosts.original), or the empty text
// when that is not kept, so that nothing ZUN wrote stays outside its block.
std::string block_base_text(const Context& context, std::string current);

// The bytes of a write in block mode: `composed` in the block of block_base_text. Markers that
// make no block are refused (broken_block_error), and nothing is to be written.
Result<std::string> block_write_text(const Context& context, std::string current,
                                     std::string_view composed);

// The command hosts_outside_block, whatever the scope: what a write in block mode would leave
// outside the block, as {"text", "before", "hasBlock", "sameAs"}: the lines outside, those of
// them before the block, whether the file holds a block now, and the ids of the enabled entries
// whose text equals "text" (white space at the ends of both ignored), such as the first start's
// entry that kept the file's text.
Result<OrderedJson> hosts_outside_block(const Context& context);

// For the hints in block mode: the lines of the system hosts file that come before ZUN's block at
// its next write. Empty in file mode, or when the file cannot be read.
std::string system_lines_before_block(const Context& context);

}  // namespace zun
