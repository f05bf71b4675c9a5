/*
 * Works out the text the next hosts write would produce and explains it as JSON: which entry each
 * line comes from, which lines have no effect, and how it differs from the current file.
 * preview_hosts composes the text, splices it into the managed block when the scope asks for that,
 * and records spans of lines in ascending order. idle_lines then judges the new text, and the
 * spans name the entry behind each winning line. diff_lines compares the current file with the new
 * text. These steps count lines from 1 in the same text, so their numbers can be matched with one
 * another.
 */
#include "hosts_preview.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "block_write.h"
#include "entry_store.h"
#include "hosts_check.h"
#include "hosts_text.h"
#include "managed_block.h"
#include "system_hosts.h"

namespace zun {
namespace {

// Limits only the changes listed in the answer; the added and removed totals still count them all.
constexpr std::size_t kMaxChanges = 5000;
// Beyond these the differing lines are paired by content alone, not by their order.
constexpr long kMaxEditDistance = 1000;
// Counts the lines of both texts together, after their common start and end are taken off.
constexpr std::size_t kMaxAlignedLines = 400000;

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n';
}

// The views point into `text`, which must outlive them. A final line feed opens no further line:
// "a\n\nb\n" gives "a", "" and "b", and "a" splits the same as "a\n".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// Must agree with split_lines: "a\nb" and "a\nb\n" both count 2, and an empty text counts 0.
std::size_t line_count(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// An address as each family reads it: [0] for IPv4 lookups, [1] for IPv6; empty where that
// family never reads the line.
std::array<std::string, 2> family_readings(const std::string& field) {
  std::array<std::string, 2> out;
  unsigned char bytes[16];
  char text[INET6_ADDRSTRLEN];
  if (::inet_pton(AF_INET, field.c_str(), bytes) == 1) {
    // Printing the parsed bytes back gives one spelling per address, so "::1" and
    // "0:0:0:0:0:0:0:1" later compare as equal strings.
    out[0] = ::inet_ntop(AF_INET, bytes, text, sizeof text);
    return out;
  }
  if (::inet_pton(AF_INET6, field.c_str(), bytes) != 1) return out;
  out[1] = ::inet_ntop(AF_INET6, bytes, text, sizeof text);
  static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, loopback, 16) == 0) {
    out[0] = "127.0.0.1";
  } else if (std::memcmp(bytes, mapped, 12) == 0) {
    out[0] = ::inet_ntop(AF_INET, bytes + 12, text, sizeof text);
  }
  return out;
}

// A missing member and one that is not a string both read as empty.
std::string text_member(const Json& element, const char* key) {
  const auto it = element.find(key);
  return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string_view idle_reason_name(IdleReason reason) {
  switch (reason) {
    case IdleReason::Comment:
      return "comment";
    case IdleReason::Shadowed:
      return "shadowed";
    case IdleReason::Repeat:
      return "repeat";
    case IdleReason::Zone:
      return "zone";
    case IdleReason::Idn:
      return "idn";
    case IdleReason::Address:
      return "address";
    case IdleReason::NoName:
      return "noName";
  }
  return "comment";
}

std::vector<IdleLine> idle_lines(std::string_view text, const ResolverRules& rules) {
  struct Served {
    std::size_t line;
    std::string address;
  };
  // By family, then by name: the lines that answer lookups of it, in file order (only the first
  // unless "multi on").
  std::array<std::unordered_map<std::string, std::vector<Served>>, 2> served;
  std::vector<IdleLine> idle;
  std::size_t number = 0;
  std::vector<std::string> fields;
  for (const std::string_view whole : split_lines(text)) {
    ++number;
    std::string_view line = whole;
    // The cut at a NUL comes first, so a '#' behind one does not make the line a comment.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    const auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    fields.clear();
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && blank(line[i])) ++i;
      std::size_t j = i;
      while (j < line.size() && !blank(line[j])) ++j;
      if (j > i) fields.emplace_back(line.substr(i, j - i));
      i = j;
    }
    if (fields.empty()) {
      if (hash != std::string_view::npos) idle.push_back({number, IdleReason::Comment, 0});
      continue;
    }
    // Tested before the address is parsed, because inet_pton refuses a zone and the line would be
    // reported as Address.
    if (fields[0].find('%') != std::string::npos) {
      idle.push_back({number, IdleReason::Zone, 0});
      continue;
    }
    const auto readings = family_readings(fields[0]);
    if (readings[0].empty() && readings[1].empty()) {
      idle.push_back({number, IdleReason::Address, 0});
      continue;
    }
    if (fields.size() == 1) {
      idle.push_back({number, IdleReason::NoName, 0});
      continue;
    }
    bool effective = false;
    // The earlier line of the first conflict of each kind; 0 means none, as lines count from 1.
    std::size_t shadowed_by = 0;
    std::size_t repeats = 0;
    for (std::size_t f = 1; f < fields.size(); ++f) {
      std::string& name = fields[f];
      if (std::any_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        // A skipped name sets none of the three results, so a line whose names are all non-ASCII
        // ends as Idn below.
        continue;
      }
      std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      });
      for (std::size_t family = 0; family < 2; ++family) {
        const std::string& address = readings[family];
        if (address.empty()) continue;
        auto& lines = served[family][name];
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&](const Served& s) { return s.address == address; });
        if (same != lines.end()) {
          if (repeats == 0) repeats = same->line;
        } else if (!lines.empty() && !rules.multi) {
          // Without "multi on" the list never holds more than one line, so its front is the one
          // that answers.
          if (shadowed_by == 0) shadowed_by = lines.front().line;
        } else {
          lines.push_back({number, address});
          effective = true;
        }
      }
    }
    if (effective) continue;
    if (shadowed_by != 0) {
      idle.push_back({number, IdleReason::Shadowed, shadowed_by});
    } else if (repeats != 0) {
      idle.push_back({number, IdleReason::Repeat, repeats});
    } else {
      idle.push_back({number, IdleReason::Idn, 0});
    }
  }
  return idle;
}

// Takes off the common start and end, then lists the middle directly when one side is empty,
// aligns it when small and close enough, or else compares how often each line occurs.
LineDiff diff_lines(std::string_view now, std::string_view next, std::size_t max_changes) {
  const auto a = split_lines(now);
  const auto b = split_lines(next);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const long n = static_cast<long>(a.size() - head - tail);
  const long m = static_cast<long>(b.size() - head - tail);
  // The changes as (added, index into its text), in order.
  std::vector<std::pair<bool, std::size_t>> script;
  bool aligned = false;
  if (n == 0 || m == 0) {
    for (long i = 0; i < n; ++i) script.push_back({false, head + static_cast<std::size_t>(i)});
    for (long j = 0; j < m; ++j) script.push_back({true, head + static_cast<std::size_t>(j)});
    aligned = true;
  } else if (static_cast<std::size_t>(n + m) <= kMaxAlignedLines) {
    // Myers' shortest edit script, given up beyond kMaxEditDistance.
    const long offset = kMaxEditDistance + 1;
    // v[k + offset] is the furthest x reached on diagonal k = x - y, with x counting lines of
    // `now` and y lines of `next`; the offset keeps negative diagonals inside the vector.
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    auto A = [&](long i) { return a[head + static_cast<std::size_t>(i)]; };
    auto B = [&](long j) { return b[head + static_cast<std::size_t>(j)]; };
    long found = -1;
    for (long d = 0; d <= kMaxEditDistance && found < 0; ++d) {
      // Saved before round d changes it, so trace[d] is the state after d - 1 edits, which the
      // walk back needs. At most 1001 copies of 2003 numbers are kept, about 16 MB with an 8-byte
      // long.
      trace.push_back(v);
      for (long k = -d; k <= d; k += 2) {
        // Either steps down from diagonal k + 1, adding a line of `next`, or right from k - 1,
        // removing a line of `now`, whichever starts further along. In round 0 it reads the
        // initial zero and starts at x = 0.
        long x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset]))
                     ? v[k + 1 + offset]
                     : v[k - 1 + offset] + 1;
        long y = x - k;
        while (x < n && y < m && A(x) == B(y)) ++x, ++y;
        v[k + offset] = x;
        if (x >= n && y >= m) {
          found = d;
          break;
        }
      }
    }
    if (found >= 0) {
      long x = n;
      long y = m;
      for (long d = found; d > 0; --d) {
        const auto& pv = trace[static_cast<std::size_t>(d)];
        const long k = x - y;
        // Must make the same choice as the forward search, or the walk would leave the path that
        // was found.
        const long pk =
            (k == -d || (k != d && pv[k - 1 + offset] < pv[k + 1 + offset])) ? k + 1 : k - 1;
        const long px = pv[pk + offset];
        const long py = px - pk;
        while (x > px && y > py) --x, --y;
        // An unchanged x means the edit added line py of `next`; otherwise it removed line px of
        // `now`. Replacing "b" with "c" yields the addition first and then the removal, which the
        // reversal below turns into "-" before "+".
        if (x == px) {
          script.push_back({true, head + static_cast<std::size_t>(py)});
        } else {
          script.push_back({false, head + static_cast<std::size_t>(px)});
        }
        x = px;
        y = py;
      }
      std::reverse(script.begin(), script.end());
      aligned = true;
    }
  }
  if (!aligned) {
    // Too far apart to align: a line counts as kept while the other text holds it as often.
    std::unordered_map<std::string_view, long> in_next;
    std::unordered_map<std::string_view, long> in_now;
    // Each side is checked against the other's full counts. From x, y, x to x, z, the first x is
    // kept, y and the second x are removed, and z is added. Removals all come before additions
    // here, and a line that only moved is not listed.
    for (long j = 0; j < m; ++j) ++in_next[b[head + static_cast<std::size_t>(j)]];
    for (long i = 0; i < n; ++i) ++in_now[a[head + static_cast<std::size_t>(i)]];
    for (long i = 0; i < n; ++i) {
      const std::size_t at = head + static_cast<std::size_t>(i);
      if (auto it = in_next.find(a[at]); it != in_next.end() && it->second > 0) {
        --it->second;
      } else {
        script.push_back({false, at});
      }
    }
    for (long j = 0; j < m; ++j) {
      const std::size_t at = head + static_cast<std::size_t>(j);
      if (auto it = in_now.find(b[at]); it != in_now.end() && it->second > 0) {
        --it->second;
      } else {
        script.push_back({true, at});
      }
    }
  }
  LineDiff diff;
  for (const auto& [added, index] : script) {
    (added ? diff.added : diff.removed)++;
    // The totals go on counting past the limit, which is how the caller learns that the list was
    // cut.
    if (diff.changes.size() < max_changes) {
      diff.changes.push_back({added, index + 1, std::string(added ? b[index] : a[index])});
    }
  }
  return diff;
}

Result<OrderedJson> preview_hosts(const Context& context) {
  const auto store = load_entry_list(context);
  if (!store) return fail(store.error());
  const std::string composed = compose_hosts_text_from(store->entries);
  const WriteScope scope = write_scope(context);
  auto current = read_file(context);
  std::string text;
  std::size_t first_composed = 1;  // the line the composed text starts on
  OrderedJson spans = OrderedJson::array();
  auto span = [&spans](std::size_t first, std::size_t count, std::string_view id,
                       std::string_view name) {
    // Empty runs are left out, so no two spans start on the same line and the search in owner()
    // stays unambiguous.
    if (count == 0) return;
    spans.push_back({{"first", first}, {"count", count}, {"entry", id}, {"entryName", name}});
  };
  if (scope == WriteScope::Block) {
    // The block is spliced into the current text, so an unreadable file ends the preview here;
    // with file scope it only puts an error in the diff.
    if (!current) return fail(current.error());
    auto spliced = block_write_text(context, *current, composed);
    if (!spliced) return fail(spliced.error());
    text = std::move(*spliced);
    const auto block = find_managed_block(text).block;
    const std::size_t before =
        block
            ? static_cast<std::size_t>(std::count(text.begin(), text.begin() + block->begin, '\n'))
            : 0;
    span(1, before, kSystemHostsId, kSystemHostsName);
    span(before + 1, 1, "", "");
    first_composed = before + 2;
  } else {
    text = composed;
  }
  const std::size_t total = line_count(text);
  std::size_t at = first_composed;
  if (!composed.empty()) {
    for (const auto& element : store->entries) {
      // These tests must match those in compose_hosts_text_from: an entry taken by one and skipped
      // by the other would shift every later span.
      if (!element.is_object() || text_member(element, "status") != "on") continue;
      const auto content = element.find("content");
      if (content == element.end() || !content->is_string()) continue;
      const auto& body = content->get_ref<const std::string&>();
      // Contents are joined by a line feed, so each takes its own feeds plus one line: "a\n"
      // before another entry covers 2 lines, the second one empty.
      std::size_t count = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
      // Keeps the span inside the text. With file scope, a last content "a\n" counts 2 lines but
      // the text has only 1, so the count becomes 1.
      count = std::min(count, total + 1 - std::min(at, total + 1));
      span(at, count, text_member(element, "id"), text_member(element, "name"));
      at += count;
    }
  }
  if (scope == WriteScope::Block) {
    span(at, 1, "", "");
    ++at;
    if (at <= total) span(at, total + 1 - at, kSystemHostsId, kSystemHostsName);
  }

  // The entry each line belongs to, for naming a line that wins.
  auto owner = [&spans](std::size_t line) -> const OrderedJson* {
    // Finds the first span that starts after the line and steps back one, which relies on spans
    // having been added in line order.
    auto it = std::upper_bound(
        spans.begin(), spans.end(), line,
        [](std::size_t l, const OrderedJson& s) { return l < s["first"].get<std::size_t>(); });
    if (it == spans.begin()) return nullptr;
    return &*std::prev(it);
  };
  OrderedJson idle = OrderedJson::array();
  for (const IdleLine& item : idle_lines(text, read_resolver_rules(context.host_conf_path))) {
    OrderedJson row = {{"line", item.line}, {"reason", idle_reason_name(item.reason)}};
    if (item.winner != 0) {
      row["winnerLine"] = item.winner;
      const OrderedJson* by = owner(item.winner);
      row["entry"] = by ? (*by)["entry"] : OrderedJson("");
      row["entryName"] = by ? (*by)["entryName"] : OrderedJson("");
    }
    idle.push_back(std::move(row));
  }

  OrderedJson diff = OrderedJson::object();
  if (current) {
    const LineDiff lines = diff_lines(*current, text, kMaxChanges);
    OrderedJson changes = OrderedJson::array();
    for (const auto& change : lines.changes) {
      changes.push_back(
          {{"op", change.added ? "+" : "-"}, {"line", change.line}, {"text", change.text}});
    }
    diff["added"] = lines.added;
    diff["removed"] = lines.removed;
    // Compares bytes, since the line diff does not see a missing final line feed: "a" and "a\n"
    // have no changes yet are not the same.
    diff["same"] = *current == text;
    diff["changes"] = std::move(changes);
    diff["truncated"] = lines.added + lines.removed > lines.changes.size();
  } else {
    diff["error"] = current.error();
  }

  OrderedJson answer = OrderedJson::object();
  // Moved only now, after the idle lines and the diff have been worked out from it; both keep
  // their own copies of what they need.
  answer["text"] = std::move(text);
  answer["scope"] = scope == WriteScope::Block ? "block" : "file";
  answer["spans"] = std::move(spans);
  answer["idle"] = std::move(idle);
  answer["diff"] = std::move(diff);
  return answer;
}

}  // namespace zun
