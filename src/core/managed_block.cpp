/*
 * Finds, replaces and cuts out a marked block of lines, working on byte offsets in a text and
 * touching no file. find_managed_block comes first in each operation: it turns the marker lines
 * into either one block or a list of broken line numbers, and the splice and the text_ functions
 * cut by the offsets it returns. keeps_outside_copy compares the pieces they cut to decide whether
 * a copy is due. Nothing is remembered between calls, so offsets hold only for the text they were
 * found in.
 */
#include "managed_block.h"

#include <algorithm>

#include "unicode_space.h"

namespace zun {
namespace {

struct MarkerLine {
  std::size_t start = 0;  // first byte of the line
  std::size_t end = 0;    // its line feed, or the text's end
  bool begin = false;
};

bool is_trailing_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Every line of the text that is the marker: found by the marker's text rather than line by line,
// so that a large file costs one pass of the library's search.
void find_marker_lines(std::string_view text, std::string_view marker, bool begin,
                       std::vector<MarkerLine>& out) {
  for (std::size_t at = text.find(marker); at != std::string_view::npos;
       at = text.find(marker, at + 1)) {
    // The marker has to open its line. After a miss the search goes on one byte further.
    if (at != 0 && text[at - 1] != '\n') continue;
    std::size_t end = at + marker.size();
    while (end < text.size() && is_trailing_blank(text[end])) ++end;
    // Anything but blanks after the marker makes this an ordinary line, so "# END ZUN MANAGED
    // BLOCK 2" does not count.
    if (end < text.size() && text[end] != '\n') continue;
    out.push_back({at, end, begin});
  }
}

std::size_t line_number_at(std::string_view text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

std::string block_text(std::string_view composed) {
  std::string out;
  out.reserve(kBlockBeginMarker.size() + composed.size() + kBlockEndMarker.size() + 2);
  out += kBlockBeginMarker;
  out += '\n';
  if (!composed.empty()) {
    out += composed;
    out += '\n';
  }
  out += kBlockEndMarker;
  return out;
}

}  // namespace

WriteScope write_scope_named(std::string_view setting) {
  return setting == "block" ? WriteScope::Block : WriteScope::File;
}

BlockMarkers find_managed_block(std::string_view text) {
  std::vector<MarkerLine> lines;
  find_marker_lines(text, kBlockBeginMarker, true, lines);
  find_marker_lines(text, kBlockEndMarker, false, lines);
  BlockMarkers markers;
  if (lines.empty()) return markers;
  // The two searches list the begin lines first and the end lines after them. Only file order
  // shows an end marker that precedes its begin marker.
  std::sort(lines.begin(), lines.end(),
            [](const MarkerLine& a, const MarkerLine& b) { return a.start < b.start; });
  if (lines.size() == 2 && lines[0].begin && !lines[1].begin) {
    const MarkerLine& begin = lines[0];
    const MarkerLine& end = lines[1];
    // Another marker line follows the begin line, so begin.end is a line feed and one past it is
    // still inside the text. An empty block at the top of a file gives 0, 26, 26 and 49.
    markers.block = ManagedBlock{begin.start, begin.end + 1, end.start, end.end};
    return markers;
  }
  // Counted in one pass over the text up to the last marker.
  std::size_t line = 1;
  std::size_t counted = 0;
  for (const MarkerLine& marker : lines) {
    line += line_number_at(text.substr(counted), marker.start - counted) - 1;
    counted = marker.start;
    markers.broken_lines.push_back(line);
  }
  return markers;
}

namespace {

std::string with_line_numbers(std::string text, const std::vector<std::size_t>& lines) {
  text += ": 第 ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i]);
  }
  text += " 行";
  return text;
}

}  // namespace

std::string broken_block_error(const std::vector<std::size_t>& lines) {
  return with_line_numbers(std::string(kBrokenBlockText), lines);
}

std::string marker_in_entries_error(const std::vector<std::size_t>& lines) {
  return with_line_numbers(std::string(kMarkerInEntriesText), lines);
}

Result<std::string> splice_managed_block(std::string_view text, std::string_view composed) {
  const BlockMarkers markers = find_managed_block(text);
  if (!markers.broken_lines.empty()) return fail(broken_block_error(markers.broken_lines));
  // A marker among the entries' lines would break the block that this write makes.
  const BlockMarkers inside = find_managed_block(composed);
  if (inside.block) {
    const std::size_t begin = line_number_at(composed, inside.block->begin);
    const std::size_t end = line_number_at(composed, inside.block->inner_end);
    return fail(marker_in_entries_error({begin, end}));
  }
  if (!inside.broken_lines.empty()) return fail(marker_in_entries_error(inside.broken_lines));
  const std::string block = block_text(composed);
  std::string out;
  if (markers.block) {
    const ManagedBlock& at = *markers.block;
    out.reserve(text.size() - (at.end - at.begin) + block.size());
    out += text.substr(0, at.begin);
    out += block;
    // The rest starts with the old end marker's own line feed, which is why none is added here,
    // unlike for a block appended at the end.
    out += text.substr(at.end);
    return out;
  }
  out.reserve(text.size() + block.size() + 2);
  out += text;
  if (!text.empty() && text.back() != '\n') out += '\n';
  out += block;
  out += '\n';
  return out;
}

std::string_view text_before_block(std::string_view text) {
  const BlockMarkers markers = find_managed_block(text);
  if (!markers.broken_lines.empty()) return {};
  if (!markers.block) return text;
  return text.substr(0, markers.block->begin);
}

std::string text_outside_block(std::string_view text) {
  const BlockMarkers markers = find_managed_block(text);
  // Broken markers also leave the block unset, so such a text comes back whole, where
  // text_before_block returns nothing.
  if (!markers.block) return std::string(text);
  std::string out(text.substr(0, markers.block->begin));
  std::string_view after = text.substr(markers.block->end);
  if (!after.empty()) after.remove_prefix(1);  // the end marker's line feed
  out += after;
  return out;
}

std::optional<std::string_view> text_inside_block(std::string_view text) {
  const BlockMarkers markers = find_managed_block(text);
  if (!markers.block) return std::nullopt;
  return text.substr(markers.block->inner_begin,
                     markers.block->inner_end - markers.block->inner_begin);
}

bool keeps_outside_copy(WriteScope scope, std::string_view current, bool own,
                        const std::function<std::optional<std::string>()>& last_text) {
  if (scope == WriteScope::File) {
    if (!own) return true;
    // Only blank text outside the block is not worth a copy.
    return text_inside_block(current).has_value() &&
           !trim_unicode_space(text_outside_block(current)).empty();
  }
  if (own) return false;
  const auto inside = text_inside_block(current);
  if (!inside) return false;
  // The callback is asked last, once the cheaper tests have left the answer open. Without a
  // callback or a text there is nothing to compare with, and the copy is kept.
  const auto last = last_text ? last_text() : std::nullopt;
  if (!last) return true;
  const auto last_inside = text_inside_block(*last);
  return !last_inside || *last_inside != *inside;
}

}  // namespace zun
