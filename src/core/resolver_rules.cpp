/*
 * Reads the text of host.conf and nsswitch.conf and reports whether a lookup gathers the addresses
 * of every matching line, and which sources it asks in what order. Each read function loads the
 * bytes and passes them to its parser; a file that cannot be read turns into default rules, not an
 * error. Both parsers walk the text through the same line and blank helpers, skip lines they do
 * not recognise and let a later matching line override an earlier one.
 */
#include "resolver_rules.h"

#include <algorithm>
#include <cstring>

#include "file_io.h"

namespace zun {
namespace {

// '\r' counts as a blank, so files with CRLF line ends parse the same; '\n' is absent because
// for_each_line has already split on it.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded, so `prefix` must be given in lower case or it can never match.
bool starts_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (fold(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Calls `visit(line)` for each line of the text, without its line end.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(pos, end - pos));
    // Steps over the '\n'. For a last line without one, this passes the end and stops the loop; a
    // text ending in '\n' yields no extra empty line.
    pos = end + 1;
  }
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

ResolverRules parse_host_conf(std::string_view text) {
  ResolverRules rules;
  for_each_line(text, [&](std::string_view line) {
    line = skip_blanks(line);
    std::size_t end = 0;
    // For "Multi\tON" the scan stops at 5 and the value "ON" sets the rule; "multiple on" stops at
    // 8 and is ignored.
    while (end < line.size() && !is_blank(line[end]) && line[end] != '#' && line[end] != ',') {
      ++end;
    }
    // The keyword must be "multi" whole; its value only has to start with "on" or "off".
    if (end != 5 || !starts_folded(line, "multi")) return;
    const std::string_view value = skip_blanks(line.substr(end));
    if (starts_folded(value, "on")) {
      rules.multi = true;
    } else if (starts_folded(value, "off")) {
      rules.multi = false;
    }
  });
  return rules;
}

ResolverRules read_resolver_rules(const std::string& host_conf_path) {
  const auto text = read_file_bytes(host_conf_path);
  return text ? parse_host_conf(*text) : ResolverRules{};
}

bool HostsSources::consults_files() const {
  return std::find(sources.begin(), sources.end(), "files") != sources.end();
}

// When "files" is not listed, the search ends at the list's end and every source is returned, so
// pair this with consults_files().
std::vector<std::string> HostsSources::before_files() const {
  const auto files = std::find(sources.begin(), sources.end(), "files");
  return {sources.begin(), files};
}

HostsSources parse_nsswitch_hosts(std::string_view text) {
  HostsSources hosts;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view start = skip_blanks(line);
    if (!starts_folded(start, "hosts")) return;
    const std::string_view rest = skip_blanks(start.substr(5));
    // Blanks before the colon are allowed: "hosts : files" passes, while "hostsdb: files" leaves
    // "db: files" here and is skipped.
    if (rest.empty() || rest.front() != ':') return;
    // A later "hosts:" line replaces an earlier one, as glibc reads the file.
    hosts = {};
    hosts.found = true;
    hosts.line = line;
    if (!hosts.line.empty() && hosts.line.back() == '\r') hosts.line.pop_back();
    std::string_view list = rest.substr(1);
    if (const auto hash = list.find('#'); hash != std::string_view::npos) {
      list = list.substr(0, hash);
    }
    std::size_t pos = 0;
    // "files [NOTFOUND=return] DNS # x" yields {"files", "dns"}: the comment is already cut, the
    // action is skipped and names are folded to lower case.
    while (pos < list.size()) {
      while (pos < list.size() && is_blank(list[pos])) ++pos;
      if (pos >= list.size()) break;
      if (list[pos] == '[') {  // an action such as [NOTFOUND=return]
        const std::size_t close = list.find(']', pos);
        // An action with no closing bracket swallows the rest of the line.
        pos = close == std::string_view::npos ? list.size() : close + 1;
        continue;
      }
      std::size_t end = pos;
      while (end < list.size() && !is_blank(list[end]) && list[end] != '[') ++end;
      std::string source(list.substr(pos, end - pos));
      std::transform(source.begin(), source.end(), source.begin(), fold);
      hosts.sources.push_back(std::move(source));
      pos = end;
    }
  });
  return hosts;
}

HostsSources read_nsswitch_hosts(const std::string& nsswitch_path) {
  const auto text = read_file_bytes(nsswitch_path);
  if (text) {
    auto hosts = parse_nsswitch_hosts(*text);
    if (hosts.found) return hosts;
  }
  // Also reached when the file has no "hosts:" line. `found` stays false, which lets a caller tell
  // these assumed sources from configured ones.
  HostsSources fallback;
  fallback.sources = {"dns", "files"};
  return fallback;
}

}  // namespace zun
