#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace zun {

// ZUN's own block in the system hosts file, for the setting advanced.writeScope "block": ZUN owns
// the lines from the begin marker to the end marker and leaves every other byte of the file to
// the programs and the people that put it there. Text operations only; the writer applies them.

inline constexpr std::string_view kBlockBeginMarker = "# BEGIN ZUN MANAGED BLOCK";
inline constexpr std::string_view kBlockEndMarker = "# END ZUN MANAGED BLOCK";
inline constexpr std::string_view kBrokenBlockText = "hosts文件中的 ZUN 区块标记不完整，未写入";
inline constexpr std::string_view kMarkerInEntriesText = "启用的条目中含有 ZUN 区块标记，未写入";

// What ZUN writes: the whole file (the default), or only its block.
enum class WriteScope { File, Block };

// The scope a value of the setting names: "block" is the block, anything else the whole file.
WriteScope write_scope_named(std::string_view setting);

// Where the block lies in a text, as byte offsets.
struct ManagedBlock {
  std::size_t begin = 0;        // first byte of the begin marker's line
  std::size_t inner_begin = 0;  // first byte after the begin marker's line feed
  std::size_t inner_end = 0;    // first byte of the end marker's line
  std::size_t end = 0;          // the end marker line's line feed, or the text's end
};

// What the marker lines of a text make. A marker is a whole line holding exactly the marker,
// optionally followed by blanks and a carriage return; nothing may come before it on its line.
struct BlockMarkers {
  // Set when the markers make one block: one begin line, one end line after it.
  std::optional<ManagedBlock> block;
  // When they make none (a begin without an end, an end without a begin, an end before the begin,
  // two of either): the 1-based numbers of every marker line, in order. Empty otherwise.
  std::vector<std::size_t> broken_lines;
};

BlockMarkers find_managed_block(std::string_view text);

// "hosts文件中的 ZUN 区块标记不完整，未写入: 第 3, 9 行".
std::string broken_block_error(const std::vector<std::size_t>& lines);
// The same for marker lines among the enabled entries' text, numbered as lines of that text:
// written, they would break the block.
std::string marker_in_entries_error(const std::vector<std::size_t>& lines);

// The text with `composed` as ZUN's block, every byte outside the block kept: the begin marker,
// a line feed, the composed text, a line feed and the end marker in place of the old block (the
// two markers alone for an empty composition); a text without a block gets it at its end, after
// a line feed when the text is not empty and does not end with one, followed by a line feed.
// Markers that make no block are refused with broken_block_error, marker lines in `composed` with
// marker_in_entries_error.
Result<std::string> splice_managed_block(std::string_view text, std::string_view composed);

// The text before the block: the lines that come first in the file. The whole text when it has
// no block, since the block goes at its end; empty when its markers are broken.
std::string_view text_before_block(std::string_view text);
// The lines outside the block, before and after it joined (the line feed that ends the end
// marker's line goes with the block); the whole text when it has no block.
std::string text_outside_block(std::string_view text);
// The lines between the markers; nullopt when the text has no well-formed block.
std::optional<std::string_view> text_inside_block(std::string_view text);

// Whether the hosts file's bytes found before a write (`current`) go to backup/external/, given
// whether they are ZUN's own last write (`own`) and, asked only when needed, that write's text
// (nullopt when it cannot be had):
// - whole file: what is not ZUN's own is kept; so is ZUN's own when it holds a block with text
//   outside it, which was never ZUN's and which the next whole-file write replaces;
// - block: only a block whose lines someone else changed; text outside it is never kept, being
//   left in place.
bool keeps_outside_copy(WriteScope scope, std::string_view current, bool own,
                        const std::function<std::optional<std::string>()>& last_text);

}  // namespace zun
