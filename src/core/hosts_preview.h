#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data_dir.h"
#include "json_text.h"
#include "resolver_rules.h"
#include "result.h"

namespace zun {

// What the next write of the system hosts file would put there, line by line: which entry each
// line comes from, which lines take no effect and why, and how the text differs from the file now.

// Why a line of the hosts text takes no effect.
enum class IdleReason {
  Comment,   // a comment line
  Shadowed,  // an earlier line maps each of its names to another address, and lookups take that
  Repeat,    // an earlier line already maps each of its names to the same address
  Zone,      // the address has a zone ("fe80::1%eth0"): lookups skip the line
  Idn,       // its names are not ASCII; lookups ask for their ASCII form and never match them
  Address,   // the first field is no address: lookups skip the line
  NoName,    // an address with no name after it
};

std::string_view idle_reason_name(IdleReason reason);

struct IdleLine {
  std::size_t line = 0;  // 1-based
  IdleReason reason = IdleReason::Comment;
  std::size_t winner = 0;  // Shadowed, Repeat: the 1-based line that answers the lookups instead
};

// The lines of `text` that take no effect, in line order, read as glibc's resolver reads them
// (fields end at ASCII white space, a line ends at a NUL or '#'; names compared without letter
// case, per address family, an IPv6 "::1" or "::ffff:a.b.c.d" serving IPv4 lookups too). Blank
// lines are not listed. With "multi on" lookups return every line's address, so only repeats idle.
std::vector<IdleLine> idle_lines(std::string_view text, const ResolverRules& rules);

// How `now` (the text in place) becomes `next`, line by line.
struct LineDiff {
  std::size_t added = 0;
  std::size_t removed = 0;
  struct Change {
    bool added = false;
    std::size_t line = 0;  // 1-based, in `next` for an added line, in `now` for a removed one
    std::string text;
  };
  std::vector<Change> changes;  // in order of the texts, at most `max_changes`
};
LineDiff diff_lines(std::string_view now, std::string_view next, std::size_t max_changes);

// The command preview_hosts: {"text" (the bytes the next write puts in place), "scope" ("file" or
// "block"), "spans" ([{"first", "count", "entry", "entryName"}]: runs of lines by where they come
// from; lines outside ZUN's block are the system item's, "99999", its marker lines have entry ""),
// "idle" ([{"line", "reason", and for "shadowed" and "repeat" "winnerLine", "entry",
// "entryName"}]), "diff" ({"added", "removed", "changes": [{"op": "+" or "-", "line", "text"}],
// "truncated"}, or {"error"} when the file cannot be read)}. Changes nothing.
Result<OrderedJson> preview_hosts(const Context& context);

}  // namespace zun
