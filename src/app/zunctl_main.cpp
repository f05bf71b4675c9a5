// zunctl: runs one command of ZUN's command layer from the shell, exactly as the window would.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_bridge.h"
#include "core/after_write.h"
#include "core/entry_store.h"
#include "core/file_io.h"
#include "core/os_error.h"

namespace {

void print_usage(std::FILE* out, const zun::CommandBridge& bridge) {
  std::string text =
      "Usage: zunctl call NAME [JSON_ARGS]\n"
      "       zunctl list\n"
      "       zunctl on ENTRY\n"
      "       zunctl off ENTRY\n"
      "       zunctl --help\n"
      "       zunctl --version\n"
      "\n"
      "Runs one ZUN command with JSON_ARGS, a JSON object (default {}). JSON_ARGS \"-\" reads\n"
      "the object from standard input, which keeps a password off the command line.\n"
      "On success the answer is printed as compact JSON on standard output (exit status 0);\n"
      "on failure the error text is printed on standard error (exit status 1).\n"
      "\n"
      "list prints one line per entry: on or off, name, group and id, separated by tabs; a tab,\n"
      "line feed, carriage return or backslash inside a field is written \\t, \\n, \\r or \\\\,\n"
      "and an entry without an id shows - as its id (it cannot be switched from here).\n"
      "on and off switch the entry with that name or id, as the window's switch does (an entry\n"
      "switched on switches the others of its group off); a name that matches no entry or\n"
      "several, or that is one entry's id and another's name, exits with status 1 and names\n"
      "the candidates.\n"
      "\n"
      "Commands:\n";
  for (const auto& name : bridge.command_names()) text += "  " + name + "\n";
  std::fputs(text.c_str(), out);
}

// Standard input straight into place, bypassing the stream machinery: an argument can hold a
// whole block list.
std::string read_standard_input() {
  auto text = zun::read_descriptor(STDIN_FILENO);
  return text ? std::move(*text) : std::string();
}

// The arguments through the program's own fast reader; when that refuses them, the general
// parser describes the fault, except for nesting too deep to describe safely.
zun::Result<zun::OrderedJson> parse_arguments(std::string_view text) {
  auto parsed = zun::parse_json(text);
  if (parsed) return zun::into_ordered_json(std::move(*parsed));
  if (parsed.error().find(zun::kNestingTooDeepText) != std::string::npos) {
    return zun::fail(parsed.error());
  }
  try {
    return zun::OrderedJson::parse(text);
  } catch (const std::exception& e) {
    return zun::fail(zun::json_message(e));
  }
}

// The answer, delivered whole or not at all: a full device, a closed pipe or any other failed
// write is an error, not a success with nothing delivered.
zun::Result<void> write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return zun::fail(zun::os_error_text(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string member_text(const zun::Json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The entries as the store holds them, or the error text.
zun::Result<zun::Json> load_entries(zun::CommandBridge& bridge) {
  const auto answer = bridge.call_and_wait("get_data_json", zun::OrderedJson::object());
  if (!answer) return zun::fail(answer.error());
  auto entries = zun::parse_json(answer->get_ref<const std::string&>());
  if (!entries) return zun::fail(entries.error());
  if (!entries->is_array()) return zun::fail(zun::kNotAnArrayText);
  return entries;
}

// The entry's id, or nothing when it has none that can name it (a missing one, or not a text).
std::optional<std::string> entry_id(const zun::Json& entry) {
  const auto it = entry.find("id");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A field of a list line: the separators, a carriage return and the escape itself written as
// escapes, so that every entry takes one line whatever its names hold.
std::string field(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::string entry_line(const zun::Json& entry) {
  const auto id = entry_id(entry);
  return field(member_text(entry, "status")) + "\t" + field(member_text(entry, "name")) + "\t" +
         field(member_text(entry, "group")) + "\t" + (id ? field(*id) : std::string("-")) + "\n";
}

int list_entries(zun::CommandBridge& bridge) {
  const auto entries = load_entries(bridge);
  if (!entries) {
    std::cerr << entries.error() << '\n';
    return 1;
  }
  std::string text;
  for (const auto& entry : *entries) {
    if (entry.is_object()) text += entry_line(entry);
  }
  if (auto written = write_standard_output(text); !written) {
    std::cerr << "zunctl: could not write the list to standard output: " << written.error() << '\n';
    return 1;
  }
  return 0;
}

// Finds the entry by its id, else by its exact name, and switches it.
int switch_by_name(zun::CommandBridge& bridge, const std::string& wanted, const char* status) {
  const auto entries = load_entries(bridge);
  if (!entries) {
    std::cerr << entries.error() << '\n';
    return 1;
  }
  std::vector<const zun::Json*> by_id;
  std::vector<const zun::Json*> by_name;
  std::vector<const zun::Json*> alike;
  for (const auto& entry : *entries) {
    if (!entry.is_object()) continue;
    if (entry_id(entry) == wanted) by_id.push_back(&entry);
    if (member_text(entry, "name") == wanted) by_name.push_back(&entry);
    if (lowered(member_text(entry, "name")).find(lowered(wanted)) != std::string::npos) {
      alike.push_back(&entry);
    }
  }
  // One entry's id that is another entry's name could mean either.
  if (by_id.size() == 1 && std::any_of(by_name.begin(), by_name.end(),
                                       [&](const zun::Json* e) { return e != by_id[0]; })) {
    std::cerr << "zunctl: \"" << field(wanted)
              << "\" is the id of one entry and the name of another; name one by its id:\n"
              << "  " << entry_line(*by_id[0]);
    for (const auto* entry : by_name) {
      if (entry != by_id[0]) std::cerr << "  " << entry_line(*entry);
    }
    return 1;
  }
  const auto& matches = by_id.size() == 1 ? by_id : by_name;
  if (matches.size() != 1) {
    const auto& candidates = matches.empty() ? alike : matches;
    std::cerr << "zunctl: "
              << (matches.empty() ? "no entry is named " : "several entries are named ") << '"'
              << field(wanted) << '"';
    if (candidates.empty()) {
      std::cerr << "; zunctl list shows them all\n";
    } else {
      std::cerr << "; name one by its id:\n";
      for (const auto* entry : candidates) std::cerr << "  " << entry_line(*entry);
    }
    return 1;
  }
  const auto id = entry_id(*matches.front());
  if (!id) {
    std::cerr << "zunctl: the entry named \"" << field(wanted)
              << "\" has no id, so it cannot be switched from here; switch it in the window\n";
    return 1;
  }
  const auto outcome =
      bridge.call_and_wait("switch_entry", zun::OrderedJson{{"id", *id}, {"status", status}});
  if (!outcome) {
    std::cerr << outcome.error() << '\n';
    return 1;
  }
  return 0;
}
}  // namespace

namespace {

int run(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts("zunctl " ZUN_VERSION);
    return 0;
  }
  zun::Context context = zun::Context::from_environment();
  // One command and the process ends: a saved list need not stay in memory for a next change.
  context.keep_saved_list = false;
  zun::CommandBridge bridge(std::move(context));
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h" || first == "help")) {
    print_usage(stdout, bridge);
    return 0;
  }
  if (argc == 2 && first == "list") return list_entries(bridge);
  if (argc == 3 && (first == "on" || first == "off")) {
    return switch_by_name(bridge, argv[2], first == "on" ? "on" : "off");
  }
  if (first != "call" || argc < 3 || argc > 4) {
    print_usage(stderr, bridge);
    return 2;
  }
  zun::OrderedJson args = zun::OrderedJson::object();
  std::string args_text;
  if (argc == 4) {
    const bool from_input = std::string_view(argv[3]) == "-";
    args_text = from_input ? read_standard_input() : std::string(argv[3]);
    // A fault in the arguments is told in one line: the usage text would bury it.
    auto parsed = parse_arguments(args_text);
    if (!parsed) {
      std::string problem = parsed.error();
      std::replace(problem.begin(), problem.end(), '\n', ' ');
      std::fprintf(stderr, "zunctl: JSON_ARGS is not valid JSON: %s\n", problem.c_str());
      return 2;
    }
    args = std::move(*parsed);
    if (!args.is_object()) {
      std::fputs("zunctl: JSON_ARGS must be a JSON object\n", stderr);
      return 2;
    }
  }
  // With the text too: a settings record is decoded from it, so a member given twice is refused.
  // Handed over whole: the bridge releases it, a whole block list maybe, before the command runs.
  const auto outcome = bridge.call_and_wait(argv[2], std::move(args), std::move(args_text));
  if (!outcome) {
    std::cerr << outcome.error() << '\n';
    return 1;
  }
  const std::string answer =
      outcome->dump(-1, ' ', false, zun::OrderedJson::error_handler_t::replace) + '\n';
  if (auto written = write_standard_output(answer); !written) {
    std::cerr << "zunctl: could not write the answer to standard output: " << written.error()
              << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = run(argc, argv);
  // A command run after a write of the hosts file ends, or is stopped at its limit, before the
  // process does: it is neither cut off nor left running past its limit. The answer is out.
  zun::wait_for_after_write_commands();
  return status;
}
