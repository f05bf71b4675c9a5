// Runs one operation of the benchmarks once, on the same generated data, for a profiler
// (valgrind --tool=callgrind, perf) or to see where the time of a save goes:
//
//   profile_one phases LINES    a save of a store whose large entry has LINES lines, step by step
//                               (median of five), the steps write_data_json takes
//   profile_one save LINES      one write_data_json through the bridge
//   profile_one saves LINES     forty of them, each changing the large entry, with the median
//   profile_one compose LINES   compose_hosts_text on a single entry of LINES lines
//   profile_one dedupe LINES    remove_duplicate_lines on a single entry of LINES lines
//   profile_one get LINES       get_data_json through the bridge
//   profile_one parse LINES     parsing the arguments of a save as zunctl does (OrderedJson)
//   profile_one args LINES      prints those arguments, for `zunctl call write_data_json -`
//
// Works in a temporary directory of its own; never touches the real hosts file or data directory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "command_bridge.h"
#include "entry_store.h"
#include "file_io.h"
#include "hosts_text.h"
#include "json_text.h"
#include "settings_store.h"
#include "system_hosts.h"
#include "workload.h"

namespace {

using Clock = std::chrono::steady_clock;

double time_ms(const std::function<void()>& step) {
  const auto start = Clock::now();
  step();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Keeps a result alive so that the work producing it is not optimised away.
template <class T>
void benchmark_keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class T>
T must(zun::Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().c_str());
    std::exit(1);
  }
  return std::move(*result);
}

void must(zun::Result<void> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().c_str());
    std::exit(1);
  }
}

zun::OrderedJson edit_args(const zun::bench::Store& store, const std::string& content) {
  const zun::Json& big = store.entries.at(store.big);
  return zun::OrderedJson{{"data",
                           {{"id", big.at("id")},
                            {"name", big.at("name")},
                            {"content", content},
                            {"status", big.at("status")}}}};
}

void phases(std::size_t lines) {
  const zun::bench::Workspace workspace;
  const zun::bench::Store store = zun::bench::build_store(200, lines);
  workspace.install(store);
  const zun::Context& context = workspace.context();
  const std::string data_json = zun::data_json_path(context);
  std::vector<std::pair<const char*, std::vector<double>>> steps = {
      {"read data.json", {}}, {"parse", {}},          {"replace entry", {}},
      {"read config", {}},    {"to_pretty_json", {}}, {"replace data.json", {}},
      {"compose", {}},        {"write hosts", {}},    {"destroy list", {}},
  };
  std::string content = zun::bench::big_content(store);
  for (int run = 0; run < 5; ++run) {
    content += 'x';
    const zun::Json edit = zun::Json(edit_args(store, content).at("data"));
    std::string bytes;
    std::string pretty;
    std::string hosts;
    auto* entries_ptr = new zun::Json;
    int i = 0;
    steps[i++].second.push_back(
        time_ms([&] { bytes = must(zun::read_file_bytes(data_json), "read"); }));
    steps[i++].second.push_back(
        time_ms([&] { *entries_ptr = must(zun::parse_json(bytes), "parse"); }));
    steps[i++].second.push_back(time_ms([&] {
      for (auto& element : *entries_ptr) {
        if (element.at("id") == edit.at("id")) {
          element = edit;
          break;
        }
      }
    }));
    steps[i++].second.push_back(time_ms([&] { (void)zun::read_config(context); }));
    steps[i++].second.push_back(
        time_ms([&] { pretty = must(zun::to_pretty_json(*entries_ptr), "to_pretty_json"); }));
    steps[i++].second.push_back(
        time_ms([&] { must(zun::replace_file_atomically(data_json, pretty), "replace"); }));
    steps[i++].second.push_back(
        time_ms([&] { hosts = zun::compose_hosts_text_from(*entries_ptr); }));
    steps[i++].second.push_back(time_ms(
        [&] { must(zun::write_system_hosts_file(context.hosts_path, hosts), "write hosts"); }));
    steps[i++].second.push_back(time_ms([&] { delete entries_ptr; }));
  }
  double total = 0;
  for (const auto& [name, times] : steps) {
    std::printf("%-18s %9.1f ms\n", name, median(times));
    total += median(times);
  }
  std::printf("%-18s %9.1f ms   (data.json %.1f MB)\n", "total", total,
              static_cast<double>(zun::bench::slurp(data_json).size()) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: profile_one phases|save|saves|compose|dedupe|get|parse|args LINES\n",
               stderr);
    return 2;
  }
  const std::string what = argv[1];
  const std::size_t lines = std::strtoul(argv[2], nullptr, 10);
  if (what == "phases") {
    phases(lines);
    return 0;
  }
  const zun::bench::Workspace workspace;
  const bool single = what == "compose" || what == "dedupe";
  const zun::bench::Store store =
      single ? zun::bench::build_store(0, lines) : zun::bench::build_store(200, lines);
  workspace.install(store);
  double took = 0;
  if (what == "save") {
    zun::CommandBridge bridge(workspace.context());
    zun::OrderedJson args = edit_args(store, zun::bench::big_content(store) + "x");
    took = time_ms([&] { must(bridge.call_and_wait("write_data_json", std::move(args)), "save"); });
  } else if (what == "saves") {
    zun::CommandBridge bridge(workspace.context());
    std::string content = zun::bench::big_content(store);
    std::vector<double> times;
    for (int run = 0; run < 40; ++run) {
      content += 'x';
      zun::OrderedJson args = edit_args(store, content);
      times.push_back(
          time_ms([&] { must(bridge.call_and_wait("write_data_json", std::move(args)), "save"); }));
    }
    took = median(times);
  } else if (what == "get") {
    zun::CommandBridge bridge(workspace.context());
    took = time_ms([&] { must(bridge.call_and_wait("get_data_json", {}), "get"); });
  } else if (what == "compose") {
    took = time_ms([&] { must(zun::compose_hosts_text(workspace.context()), "compose"); });
  } else if (what == "dedupe") {
    zun::Json entries = store.entries;
    took = time_ms([&] { zun::remove_duplicate_lines(entries); });
  } else if (what == "parse") {
    const std::string text = edit_args(store, zun::bench::big_content(store)).dump();
    took = time_ms([&] { benchmark_keep(zun::OrderedJson::parse(text)); });
  } else if (what == "args") {
    std::fputs(edit_args(store, zun::bench::big_content(store)).dump().c_str(), stdout);
    return 0;
  } else {
    std::fprintf(stderr, "unknown operation %s\n", what.c_str());
    return 2;
  }
  std::printf("%s %zu lines: %.1f ms\n", what.c_str(), lines, took);
  return 0;
}
