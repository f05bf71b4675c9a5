// Speed of the paths every keystroke takes, on a realistic large block list: loading and saving
// data.json, composing the hosts text, removing duplicate lines, and a whole entry change that
// rewrites a (temporary) hosts file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "entry_changes.h"
#include "entry_store.h"
#include "hosts_text.h"
#include "settings_store.h"

namespace {

// "0.0.0.0 adNNNNNN.tracker.example" lines; every tenth repeats an earlier one.
std::string block_list(int lines) {
  std::string text;
  // A line with a six-digit number takes 33 bytes, so 36 per line avoids regrowing the string.
  text.reserve(static_cast<std::size_t>(lines) * 36);
  for (int i = 0; i < lines; ++i) {
    const int host = i % 10 == 9 ? i / 2 : i;
    text += "0.0.0.0 ad" + std::to_string(100000 + host) + ".tracker.example\n";
  }
  return text;
}

// A throwaway store and hosts path under /tmp, holding one large enabled entry and twenty small
// ones. The constructor does all the setup, so a benchmark that creates it before its loop leaves
// that work untimed. entries_ keeps in memory the same array that was saved, ready to be saved
// again.
class Workspace {
 public:
  explicit Workspace(int lines) {
    char pattern[] = "/tmp/zun-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // not a pointer to a literal.
    dir_ = ::mkdtemp(pattern);
    context_ = zun::Context{dir_ + "/.zun", dir_ + "/hosts"};
    for (const char* sub : {"data", "config", "log", "tmp"}) {
      std::filesystem::create_directories(context_.data_dir + "/" + sub);
    }
    (void)zun::ensure_default_config(context_, true);
    entries_ = zun::Json::array();
    entries_.push_back(
        {{"id", "blocklist"}, {"name", "ads"}, {"content", block_list(lines)}, {"status", "on"}});
    // Odd numbers are on, so e1, e3 and so on up to e19 make ten enabled entries beside the block
    // list.
    for (int i = 0; i < 20; ++i) {
      entries_.push_back({{"id", "e" + std::to_string(i)},
                          {"name", "dev" + std::to_string(i)},
                          {"content", "127.0.0.1 dev" + std::to_string(i) + ".local"},
                          {"status", i % 2 ? "on" : "off"}});
    }
    (void)zun::save_data_json(context_, entries_);
  }
  ~Workspace() { std::filesystem::remove_all(dir_); }

  const zun::Context& context() const { return context_; }
  const zun::Json& entries() const { return entries_; }

 private:
  std::string dir_;
  zun::Context context_;
  zun::Json entries_;
};

void BM_LoadDataJson(benchmark::State& state) {
  Workspace workspace(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zun::load_data_json(workspace.context()));
}
// The argument arrives as state.range(0), here the number of block-list lines; the unit only
// changes how times are shown.
BENCHMARK(BM_LoadDataJson)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_SaveDataJson(benchmark::State& state) {
  Workspace workspace(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zun::save_data_json(workspace.context(), workspace.entries()));
  }
}
BENCHMARK(BM_SaveDataJson)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ComposeHostsText(benchmark::State& state) {
  Workspace workspace(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zun::compose_hosts_text(workspace.context()));
}
BENCHMARK(BM_ComposeHostsText)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_RemoveDuplicateLines(benchmark::State& state) {
  const std::string text = block_list(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zun::remove_duplicate_lines_in_text(text));
  // Every line is 33 bytes at this size, so 200,000 lines count as 6,600,000 bytes per iteration,
  // from which the library derives a throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RemoveDuplicateLines)->Arg(200000)->Unit(benchmark::kMillisecond);

// One keystroke in a small entry while a large block list is enabled: load, replace, save,
// compose and write the hosts file.
void BM_WriteDataJson(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; each
  // call starts from a fresh store.
  Workspace workspace(static_cast<int>(state.range(0)));
  // The id matches the seeded entry e1, which is already on, so the edit targets an existing small
  // entry and not the block list.
  zun::Json edit = {{"id", "e1"}, {"name", "dev1"}, {"content", "127.0.0.1 a"}, {"status", "on"}};
  for (auto _ : state) {
    // The text grows by one letter per turn, from "a" to "ab" to "abb", so no call repeats the
    // content of the one before.
    edit["content"] = edit["content"].get<std::string>() + "b";
    benchmark::DoNotOptimize(zun::write_data_json(workspace.context(), edit));
  }
}
BENCHMARK(BM_WriteDataJson)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
