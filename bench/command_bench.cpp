// The command layer under a large store, called the way the window calls it: through the command
// bridge, with a private data directory and hosts file. Each benchmark measures, in the same run
// and on the same bytes, the least any implementation would have to do (its floor), and reports
// medians of both as counters:
//   ms / floor_ms         the call and its floor
//   MBps / floor_MBps     throughputs, where the size of the text is what matters
//   ratio                 how many times the floor's cost the call takes
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_bridge.h"
#include "entry_store.h"
#include "hosts_check.h"
#include "hosts_text.h"
#include "loopback_server.h"
#include "workload.h"

namespace {

using Clock = std::chrono::steady_clock;
using zun::bench::Store;
using zun::bench::Workspace;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double megabytes(std::size_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) throw std::runtime_error(std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The floor of replacing a file safely: a new file beside it, the bytes, fsync, rename. This is
// what the program does for data.json and the hosts file, without anything around it.
void replace_plainly(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".floor-tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open " + temp + ": " + std::strerror(errno));
  write_all(fd, bytes);
  if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error(std::strerror(errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error(std::strerror(errno));
}

// The floor of writing a file in place (the exports): open, cut, write, close.
void write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  write_all(fd, bytes);
  ::close(fd);
}

// The arguments the window sends for an edit of the large entry.
zun::OrderedJson edit_of_big(const Store& store, const std::string& content) {
  const zun::Json& entry = store.entries.at(store.big);
  zun::OrderedJson data;
  data["id"] = entry.at("id");
  data["name"] = entry.at("name");
  data["content"] = content;
  data["status"] = entry.at("status");
  return zun::OrderedJson{{"data", std::move(data)}};
}

void expect_success(const zun::Outcome& outcome, benchmark::State& state) {
  if (!outcome) state.SkipWithError(outcome.error().c_str());
}

Store store_for(int megabytes_arg) {
  return megabytes_arg >= 20 ? zun::bench::store_20mb() : zun::bench::store_5mb();
}

// One keystroke's save of the large entry: write_data_json through the bridge, answered when
// data.json and the hosts file have been replaced. Floor: replacing both files with the same bytes.
void BM_SaveRoundTrip(benchmark::State& state) {
  const Workspace workspace;
  const Store store = store_for(static_cast<int>(state.range(0)));
  workspace.install(store);
  zun::CommandBridge bridge(workspace.context());
  const std::string data_json = zun::data_json_path(workspace.context());
  const std::string hosts = workspace.context().hosts_path;
  std::string content = zun::bench::big_content(store);

  std::vector<double> ours;
  std::vector<double> floor;
  std::size_t data_bytes = 0;
  std::size_t hosts_bytes = 0;
  for (auto _ : state) {
    content += 'x';
    zun::OrderedJson args = edit_of_big(store, content);
    const auto start = Clock::now();
    const auto outcome = bridge.call_and_wait("write_data_json", std::move(args));
    const double took = ms_since(start);
    expect_success(outcome, state);
    state.SetIterationTime(took / 1e3);
    ours.push_back(took);
    // What the save left for after its answer (the history copy) is done before the floor runs:
    // a reader waits for it.
    expect_success(bridge.call_and_wait("get_config", zun::OrderedJson::object()), state);

    const std::string data_text = zun::bench::slurp(data_json);
    const std::string hosts_text = zun::bench::slurp(hosts);
    data_bytes = data_text.size();
    hosts_bytes = hosts_text.size();
    const auto floor_start = Clock::now();
    replace_plainly(data_json + ".floor", data_text);
    replace_plainly(hosts + ".floor", hosts_text);
    floor.push_back(ms_since(floor_start));
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["data_json_MB"] = megabytes(data_bytes);
  state.counters["hosts_MB"] = megabytes(hosts_bytes);
}
BENCHMARK(BM_SaveRoundTrip)
    ->ArgName("store_MB")
    ->Arg(5)
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRoundTrip)
    ->ArgName("store_MB")
    ->Arg(20)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The log line of every save of data.json.
constexpr std::string_view kSavedLine = "data.json文件写入成功";

std::size_t count_of(std::string_view text, std::string_view line) {
  std::size_t count = 0;
  for (auto at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
    ++count;
  }
  return count;
}

// Typing into the large entry: one write_data_json per keystroke, 20 keystrokes a second, each
// text one character longer, issued with bridge.call as the window does. Reports the deepest
// backlog of the writer queue (calls issued and not yet answered, counted right after each call)
// and how long after the last keystroke the hosts file holds the last text; also how many saves
// the log recorded for the burst.
void BM_TypingBurst(benchmark::State& state) {
  const int keystrokes = static_cast<int>(state.range(0));
  constexpr auto kInterval = std::chrono::milliseconds(50);
  const Workspace workspace;
  const Store store = zun::bench::store_5mb();
  workspace.install(store);
  const std::string hosts = workspace.context().hosts_path;
  const std::string data_json = zun::data_json_path(workspace.context());
  const std::string log = zun::log_file_path(workspace.context());
  auto typed = [](int i) { return static_cast<char>('a' + i % 26); };

  // The text the hosts file must end up holding.
  Store last = store;
  std::string& last_content = last.entries.at(last.big)["content"].get_ref<std::string&>();
  for (int i = 0; i < keystrokes; ++i) last_content += typed(i);
  const std::string expected = zun::compose_hosts_text_from(last.entries);

  for (auto _ : state) {
    const std::size_t saves_before = count_of(zun::bench::slurp(log), kSavedLine);
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::mutex answers_mutex;
    std::vector<Clock::time_point> answers;
    int deepest = 0;
    std::string content = zun::bench::big_content(store);
    Clock::time_point last_call;
    double last_text_ms = -1;
    {
      zun::CommandBridge bridge(workspace.context());
      const auto start = Clock::now();
      for (int i = 0; i < keystrokes; ++i) {
        std::this_thread::sleep_until(start + i * kInterval);
        content += typed(i);
        last_call = Clock::now();
        bridge.call("write_data_json", edit_of_big(store, content), [&](zun::Outcome outcome) {
          if (!outcome) failed.fetch_add(1);
          {
            const std::lock_guard lock(answers_mutex);
            answers.push_back(Clock::now());
          }
          answered.fetch_add(1);
        });
        deepest = std::max(deepest, i + 1 - answered.load());
      }

      const auto deadline = Clock::now() + std::chrono::minutes(5);
      while (Clock::now() < deadline && failed.load() == 0) {
        struct stat st {};
        if (::stat(hosts.c_str(), &st) == 0 &&
            static_cast<std::size_t>(st.st_size) == expected.size() &&
            zun::bench::slurp(hosts) == expected) {
          last_text_ms = ms_since(last_call);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }  // the bridge finishes every call before it goes
    if (failed.load() > 0) state.SkipWithError("a write_data_json call failed");
    if (last_text_ms < 0) state.SkipWithError("the hosts file never held the last text");
    state.SetIterationTime(last_text_ms / 1e3);

    // Floor of the latency: the one save the last keystroke needs, as plain file replacement.
    const std::string data_text = zun::bench::slurp(data_json);
    const std::string hosts_text = zun::bench::slurp(hosts);
    std::vector<double> floor;
    for (int i = 0; i < 3; ++i) {
      const auto floor_start = Clock::now();
      replace_plainly(data_json + ".floor", data_text);
      replace_plainly(hosts + ".floor", hosts_text);
      floor.push_back(ms_since(floor_start));
    }
    // The longest wait between two answers: about the longest single save of the burst.
    double longest_gap = 0;
    for (std::size_t i = 1; i < answers.size(); ++i) {
      longest_gap =
          std::max(longest_gap,
                   std::chrono::duration<double, std::milli>(answers[i] - answers[i - 1]).count());
    }
    state.counters["deepest_backlog"] = deepest;
    state.counters["longest_answer_gap_ms"] = longest_gap;
    state.counters["saves_logged"] =
        static_cast<double>(count_of(zun::bench::slurp(log), kSavedLine) - saves_before);
    state.counters["last_text_ms"] = last_text_ms;
    state.counters["floor_ms"] = zun::bench::median(floor);
    state.counters["keystrokes"] = keystrokes;
  }
}
BENCHMARK(BM_TypingBurst)
    ->ArgName("keystrokes")
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Throughput of a text pass against copying the same bytes once, into memory already in use (so
// that the floor is the copy alone, not the system handing out fresh pages).
template <class Pass>
void throughput(benchmark::State& state, std::size_t bytes, const std::string& copy_of, Pass pass) {
  std::vector<double> ours;
  std::vector<double> floor;
  std::string copy(copy_of.size(), '\0');
  for (auto _ : state) {
    ours.push_back(pass());
    state.SetIterationTime(ours.back() / 1e3);
    const auto floor_start = Clock::now();
    std::memcpy(copy.data(), copy_of.data(), copy_of.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    floor.push_back(ms_since(floor_start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  const double mb = megabytes(bytes);
  state.counters["MBps"] = mb / (zun::bench::median(ours) / 1e3);
  state.counters["floor_MBps"] = mb / (zun::bench::median(floor) / 1e3);
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["MB"] = mb;
}

// compose_hosts_text as the commands use it: data.json read, parsed and joined.
void BM_ComposeHostsText(benchmark::State& state) {
  const Workspace workspace;
  const Store store = zun::bench::single_500k_entry();
  workspace.install(store);
  const std::string& text = zun::bench::big_content(store);
  throughput(state, text.size(), text, [&] {
    const auto start = Clock::now();
    auto composed = zun::compose_hosts_text(workspace.context());
    const double took = ms_since(start);
    if (!composed || composed->size() != text.size()) state.SkipWithError("composition failed");
    benchmark::DoNotOptimize(composed);
    return took;
  });
}
BENCHMARK(BM_ComposeHostsText)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The joining step alone, on a list already in memory (what a save does after writing data.json).
void BM_ComposeHostsTextFromList(benchmark::State& state) {
  const Store store = zun::bench::single_500k_entry();
  const std::string& text = zun::bench::big_content(store);
  throughput(state, text.size(), text, [&] {
    const auto start = Clock::now();
    auto composed = zun::compose_hosts_text_from(store.entries);
    const double took = ms_since(start);
    benchmark::DoNotOptimize(composed);
    return took;
  });
}
BENCHMARK(BM_ComposeHostsTextFromList)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// remove_duplicate_lines on the list, as a save with duplicate removal switched on does it.
void BM_RemoveDuplicateLines(benchmark::State& state) {
  const Store store = zun::bench::single_500k_entry();
  const std::string& text = zun::bench::big_content(store);
  std::size_t kept = 0;
  throughput(state, text.size(), text, [&] {
    zun::Json entries = store.entries;
    const auto start = Clock::now();
    zun::remove_duplicate_lines(entries);
    const double took = ms_since(start);
    kept = entries.at(0).at("content").get_ref<const std::string&>().size();
    return took;
  });
  state.counters["kept_MB"] = megabytes(kept);
}
BENCHMARK(BM_RemoveDuplicateLines)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The hints over a 500,000-line enabled entry, on the list in memory as a worker of the window
// holds it. Floor: one pass finding every line end, the least a line-by-line check reads.
void BM_CheckEntries(benchmark::State& state) {
  const Store store = zun::bench::single_500k_entry();
  const std::string& text = zun::bench::big_content(store);
  const std::vector<zun::CheckedEntry> entries = {{"big", text, true}};
  std::vector<double> ours;
  std::vector<double> floor;
  std::size_t findings = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    findings = zun::check_hosts_entries(entries).size();
    ours.push_back(ms_since(start));
    state.SetIterationTime(ours.back() / 1e3);
    const auto floor_start = Clock::now();
    benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
    floor.push_back(ms_since(floor_start));
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckEntries)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The check_entries command through the bridge on the 5 MB store: data.json read and parsed,
// then checked. Floor: reading and parsing data.json alone.
void BM_CheckEntriesCommand(benchmark::State& state) {
  const Workspace workspace;
  workspace.install(zun::bench::store_5mb());
  zun::CommandBridge bridge(workspace.context());
  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto answer = bridge.call_and_wait("check_entries", zun::OrderedJson::object());
    ours.push_back(ms_since(start));
    if (!answer) state.SkipWithError(answer.error().c_str());
    state.SetIterationTime(ours.back() / 1e3);
    const auto floor_start = Clock::now();
    benchmark::DoNotOptimize(zun::load_data_json(workspace.context()));
    floor.push_back(ms_since(floor_start));
  }
  zun::bench::report_against_floor(state, ours, floor);
}
BENCHMARK(BM_CheckEntriesCommand)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// get_data_json through the bridge. Floor: reading data.json and copying its bytes once (the
// answer is about as long as the file).
void BM_GetDataJson(benchmark::State& state) {
  const Workspace workspace;
  const Store store = zun::bench::store_5mb();
  workspace.install(store);
  zun::CommandBridge bridge(workspace.context());
  const std::string data_json = zun::data_json_path(workspace.context());
  std::vector<double> ours;
  std::vector<double> floor;
  std::size_t answer = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto outcome = bridge.call_and_wait("get_data_json", zun::OrderedJson::object());
    const double took = ms_since(start);
    expect_success(outcome, state);
    if (outcome) answer = outcome->get_ref<const std::string&>().size();
    ours.push_back(took);
    state.SetIterationTime(took / 1e3);

    const auto floor_start = Clock::now();
    const std::string bytes = zun::bench::slurp(data_json);
    std::string copy(bytes);
    benchmark::DoNotOptimize(copy.data());
    floor.push_back(ms_since(floor_start));
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["answer_MB"] = megabytes(answer);
}
BENCHMARK(BM_GetDataJson)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// export_config_data through the bridge; 0 is the plain-text report ("default"), 1 JSON, 2 YAML.
// Floor: reading data.json and writing as many bytes as the export wrote, the same way.
void BM_ExportConfigData(benchmark::State& state) {
  static constexpr const char* kTypes[] = {"default", "json", "yaml"};
  const char* type = kTypes[state.range(0)];
  state.SetLabel(type);
  const Workspace workspace;
  const Store store = zun::bench::store_5mb();
  workspace.install(store);
  zun::CommandBridge bridge(workspace.context());
  const std::string data_json = zun::data_json_path(workspace.context());
  const std::string target = workspace.root() + "/export." + type;
  std::vector<double> ours;
  std::vector<double> floor;
  std::size_t written = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto outcome = bridge.call_and_wait(
        "export_config_data", zun::OrderedJson{{"filePath", target}, {"exportType", type}});
    const double took = ms_since(start);
    expect_success(outcome, state);
    ours.push_back(took);
    state.SetIterationTime(took / 1e3);

    const std::string exported = zun::bench::slurp(target);
    written = exported.size();
    const auto floor_start = Clock::now();
    const std::string bytes = zun::bench::slurp(data_json);
    benchmark::DoNotOptimize(bytes.data());
    write_in_place(target + ".floor", exported);
    floor.push_back(ms_since(floor_start));
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["export_MB"] = megabytes(written);
}
BENCHMARK(BM_ExportConfigData)
    ->ArgName("type")
    ->DenseRange(0, 2)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Refreshing a remote entry that is on, with a 5 MB block list served from 127.0.0.1: the fetch,
// the checks, data.json and the hosts file, through the bridge. Two versions of the list take
// turns, so every refresh stores a new text. Floor: the curl tool fetching the same bytes from the
// same server into a file.
void BM_RefreshRemote(benchmark::State& state) {
  const Workspace workspace;
  const std::string lists[2] = {zun::bench::block_list_text(150'000, zun::bench::kSeed),
                                zun::bench::block_list_text(150'000, zun::bench::kSeed + 1)};
  // The entry's URL gets the two versions in turn; the floor's URL the version served last.
  std::atomic<std::size_t> served{0};
  zun::test::LoopbackServer server([&](const zun::test::HttpRequest& request) {
    zun::test::HttpResponse response;
    response.body = request.target == "/floor" ? lists[(served + 1) % 2] : lists[served++ % 2];
    response.headers = {{"Content-Type", "text/plain"}};
    return response;
  });
  zun::bench::Store store;
  store.entries = zun::Json::array();
  zun::bench::Random random(zun::bench::kSeed);
  for (int i = 0; i < 20; ++i) {
    store.entries.push_back(zun::bench::make_entry(
        zun::bench::entry_id(random), "entry " + std::to_string(i),
        "10.0.0." + std::to_string(i) + " host" + std::to_string(i) + ".lan\n", i % 2 == 0));
  }
  zun::Json remote = zun::bench::make_entry("remote", "block list", "", true);
  remote["url"] = server.url("/hosts.txt");
  remote["refreshSeconds"] = 86400;
  store.entries.push_back(remote);
  store.big = store.entries.size() - 1;
  workspace.install(store);
  zun::CommandBridge bridge(workspace.context());
  const std::string floor_file = workspace.root() + "/curl-floor.txt";
  const std::string url = server.url("/floor");

  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto outcome =
        bridge.call_and_wait("refresh_remote", zun::OrderedJson{{"id", "remote"}, {"force", true}});
    const double took = ms_since(start);
    expect_success(outcome, state);
    if (outcome && (*outcome)[0]["outcome"] != "updated") {
      state.SkipWithError(("refresh answered " + outcome->dump()).c_str());
    }
    state.SetIterationTime(took / 1e3);
    ours.push_back(took);

    const char* argv[] = {"curl",     "--silent",         "--show-error", "--fail",
                          "--output", floor_file.c_str(), url.c_str(),    nullptr};
    const auto floor_start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
            0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the curl tool could not fetch the list (is curl installed?)");
      break;
    }
    floor.push_back(ms_since(floor_start));
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["list_MB"] = megabytes(lists[0].size());
}
BENCHMARK(BM_RefreshRemote)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
