// zunctl: runs one command of ZUN's command layer from the shell, exactly as the window would.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "command_bridge.h"

namespace {

void print_usage(std::FILE* out, const zun::CommandBridge& bridge) {
  std::string text =
      "Usage: zunctl call NAME [JSON_ARGS]\n"
      "       zunctl --help\n"
      "\n"
      "Runs one ZUN command with JSON_ARGS, a JSON object (default {}). JSON_ARGS \"-\" reads\n"
      "the object from standard input, which keeps a password off the command line.\n"
      "On success the answer is printed as compact JSON on standard output (exit status 0);\n"
      "on failure the error text is printed on standard error (exit status 1).\n"
      "\n"
      "Commands:\n";
  for (const auto& name : bridge.command_names()) text += "  " + name + "\n";
  std::fputs(text.c_str(), out);
}

}  // namespace

int main(int argc, char** argv) {
  zun::CommandBridge bridge(zun::Context::from_environment());
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h" || first == "help")) {
    print_usage(stdout, bridge);
    return 0;
  }
  if (first != "call" || argc < 3 || argc > 4) {
    print_usage(stderr, bridge);
    return 2;
  }
  zun::OrderedJson args = zun::OrderedJson::object();
  if (argc == 4) {
    try {
      if (std::string_view(argv[3]) == "-") {
        const std::string text{std::istreambuf_iterator<char>(std::cin),
                               std::istreambuf_iterator<char>()};
        args = zun::OrderedJson::parse(text);
      } else {
        args = zun::OrderedJson::parse(argv[3]);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zunctl: JSON_ARGS is not valid JSON: %s\n\n",
                   zun::json_message(e).c_str());
      print_usage(stderr, bridge);
      return 2;
    }
    if (!args.is_object()) {
      std::fputs("zunctl: JSON_ARGS must be a JSON object\n\n", stderr);
      print_usage(stderr, bridge);
      return 2;
    }
  }
  const auto outcome = bridge.call_and_wait(argv[2], std::move(args));
  if (!outcome) {
    std::cerr << outcome.error() << '\n';
    return 1;
  }
  std::cout << outcome->dump(-1, ' ', false, zun::OrderedJson::error_handler_t::replace) << '\n';
  return 0;
}
