// The built programs as whole processes, each against a floor built in the same tree:
//   zunctl call get_config            against a C++ hello world
//   zunctl call write_data_json -     (the large entry on standard input) against the same call
//                                     made in this process through the bridge
//   zun, start to first frame         against a Qt Widgets program opening an 800×600 window
//   zun, peak memory                  against the same program
//   zunctl saving a 100 MB entry      peak memory against the size of data.json, and the same
//                                     for `zunctl call check_entries` on that store
//   zunctl switching one entry        with a 150,000-line list in the store: time against the
//                                     same call in process, and peak memory
// Every child gets a private HOME and runtime folder under a temporary directory.
//
// The write benchmark rewrites /etc/hosts, so it runs only in a private mount namespace with a
// temporary file bind-mounted over /etc/hosts, named by ZUN_BENCH_HOSTS (scripts/bench sets this
// up); otherwise it is skipped.
//
// Counters: ms / floor_ms (medians), ratio; peak_MB / floor_peak_MB, memory_ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command_bridge.h"
#include "data_dir.h"
#include "entry_store.h"
#include "workload.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// This process's environment with the variables that could change how a child starts replaced.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& set) {
    static constexpr const char* kDropped[] = {"LD_PRELOAD", "QT_QPA_PLATFORM", "QT_LOGGING_RULES",
                                               "ZUN_FRAME_PROBE_FD"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (set.contains(name)) continue;
      if (std::find(std::begin(kDropped), std::end(kDropped), name) != std::end(kDropped)) continue;
      entries_.push_back(entry);
    }
    for (const auto& [name, value] : set) entries_.push_back(name + "=" + value);
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

struct Run {
  double ms = 0;       // spawn to exit
  double peak_mb = 0;  // watched windows: the child's peak resident memory (VmHWM)
  int status = 0;      // as waitpid reports it
  std::optional<std::int64_t> first_frame_ns;  // CLOCK_MONOTONIC, from the probe
  std::int64_t start_ns = 0;
};

std::int64_t monotonic_ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

struct SpawnOptions {
  std::vector<std::string> argv;
  const Environment* environment = nullptr;
  std::string input;  // written to standard input, then closed
  std::string error_file = "/dev/null";
  bool watch_frames = false;  // pipe on fd 3 and standard output, read for "first-frame"
  int settle_ms = 0;          // with watch_frames: how long to let it run after the frame
};

// A command-line program: output dropped, standard error to `error_file`.
SpawnOptions command(std::vector<std::string> argv, const Environment& environment,
                     std::string error_file = "/dev/null") {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.environment = &environment;
  options.error_file = std::move(error_file);
  return options;
}

// A window program, watched for its first frame and killed `settle_ms` after it.
SpawnOptions window(std::string program, const Environment& environment, std::string error_file,
                    int settle_ms) {
  SpawnOptions options = command({std::move(program)}, environment, std::move(error_file));
  options.watch_frames = true;
  options.settle_ms = settle_ms;
  return options;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write to child: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads "first-frame N" from the pipe; nullopt when the child ends or 30 s pass without it.
std::optional<std::int64_t> wait_for_frame(int fd) {
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    seen.append(buffer, static_cast<std::size_t>(n));
    const auto at = seen.find("first-frame ");
    if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
      return std::stoll(seen.substr(at + 12));
    }
  }
  return std::nullopt;
}

// The most memory the process has had resident so far. Read from the live process: the rusage
// of a child started with posix_spawn also counts the parent's memory, which the child shared
// until it ran exec.
double peak_resident_mb(pid_t pid) {
  const std::string status = zun::bench::slurp("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmHWM:");
  if (at == std::string::npos) return 0;
  return std::stod(status.substr(at + 6)) / 1024.0;  // in kB
}

Run spawn(const SpawnOptions& options) {
  std::vector<char*> argv;
  std::vector<std::string> args = options.argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int input[2] = {-1, -1};
  int frames[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.watch_frames && ::pipe2(frames, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  if (options.watch_frames) {
    posix_spawn_file_actions_adddup2(&actions, frames[1], 1);
    posix_spawn_file_actions_adddup2(&actions, frames[1], 3);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, options.error_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  Run run;
  const auto start = Clock::now();
  run.start_ns = monotonic_ns(start);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), options.environment->get());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  if (options.watch_frames) ::close(frames[1]);
  if (spawned != 0) {
    throw std::runtime_error("spawn " + args[0] + ": " + std::strerror(spawned));
  }
  if (!options.input.empty()) write_all(input[1], options.input);
  ::close(input[1]);

  if (options.watch_frames) {
    run.first_frame_ns = wait_for_frame(frames[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(options.settle_ms));
    run.peak_mb = peak_resident_mb(pid);
    ::kill(pid, SIGKILL);
    ::close(frames[0]);
  }
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  run.ms = ms_between(start, Clock::now());
  return run;
}

bool exited_cleanly(const Run& run) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// A private HOME (with the data directory laid out by `zunctl call init_data`) and runtime folder.
// Every benchmark starts from the same small hosts file (the temporary one bind-mounted over
// /etc/hosts), not from what the one before it wrote: a window started over the 100 MB list of an
// earlier run would first copy that list into its store.
void reset_hosts() {
  const char* bound = std::getenv("ZUN_BENCH_HOSTS");
  if (bound == nullptr || *bound == '\0') return;
  std::ofstream(bound, std::ios::binary | std::ios::trunc)
      << "127.0.0.1 localhost\n::1 localhost\n";
}

class Sandbox {
 public:
  Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zun-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    ::mkdir(home().c_str(), 0700);
    ::mkdir(runtime().c_str(), 0700);
    reset_hosts();
    environment_.emplace(
        std::map<std::string, std::string>{{"HOME", home()},
                                           {"XDG_RUNTIME_DIR", runtime()},
                                           {"XDG_CONFIG_HOME", home() + "/.config"},
                                           {"XDG_CACHE_HOME", home() + "/.cache"},
                                           {"XDG_DATA_HOME", home() + "/.local"}});
    const Run init =
        spawn(command({ZUN_BENCH_ZUNCTL, "call", "init_data"}, *environment_, root_ + "/init.err"));
    if (!exited_cleanly(init)) throw std::runtime_error("zunctl call init_data failed");
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string home() const { return root_ + "/home"; }
  std::string runtime() const { return root_ + "/run"; }
  const std::string& root() const { return root_; }
  const Environment& environment() const { return *environment_; }
  // The same with the window's settings: offscreen, the frame probe preloaded.
  Environment window_environment() const {
    return Environment({{"HOME", home()},
                        {"XDG_RUNTIME_DIR", runtime()},
                        {"XDG_CONFIG_HOME", home() + "/.config"},
                        {"XDG_CACHE_HOME", home() + "/.cache"},
                        {"XDG_DATA_HOME", home() + "/.local"},
                        {"QT_QPA_PLATFORM", "offscreen"},
                        {"LD_PRELOAD", ZUN_BENCH_FRAME_PROBE},
                        {"ZUN_FRAME_PROBE_FD", "3"}});
  }
  zun::Context context() const { return zun::Context{home() + "/.zun", "/etc/hosts"}; }

 private:
  std::string root_;
  std::optional<Environment> environment_;
};

// True when /etc/hosts is the temporary file ZUN_BENCH_HOSTS (bind-mounted over it), so that
// writing it cannot reach the machine's own hosts file.
bool hosts_is_private(std::string& why) {
  const char* bound = std::getenv("ZUN_BENCH_HOSTS");
  if (bound == nullptr || *bound == '\0') {
    why = "ZUN_BENCH_HOSTS is not set (run through scripts/bench)";
    return false;
  }
  struct stat etc {};
  struct stat temp {};
  if (::stat("/etc/hosts", &etc) != 0 || ::stat(bound, &temp) != 0 || etc.st_dev != temp.st_dev ||
      etc.st_ino != temp.st_ino) {
    why = "/etc/hosts is not the file ZUN_BENCH_HOSTS names";
    return false;
  }
  return true;
}

void BM_ZunctlGetConfig(benchmark::State& state) {
  const Sandbox sandbox;
  const SpawnOptions zunctl = command({ZUN_BENCH_ZUNCTL, "call", "get_config"},
                                      sandbox.environment(), sandbox.root() + "/zunctl.err");
  const SpawnOptions hello = command({ZUN_BENCH_HELLO}, sandbox.environment());
  spawn(zunctl);
  spawn(hello);
  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    const Run run = spawn(zunctl);
    if (!exited_cleanly(run)) state.SkipWithError("zunctl call get_config failed");
    ours.push_back(run.ms);
    state.SetIterationTime(run.ms / 1e3);
    floor.push_back(spawn(hello).ms);
  }
  zun::bench::report_against_floor(state, ours, floor);
}
BENCHMARK(BM_ZunctlGetConfig)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The large entry of the 5 MB store sent on standard input, against the same call in process on
// the same data directory and the same (bind-mounted) hosts file. The in-process call is timed
// from arguments already parsed to the answer.
void BM_ZunctlWriteDataJson(benchmark::State& state) {
  std::string why;
  if (!hosts_is_private(why)) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
    return;
  }
  const Sandbox sandbox;
  const zun::Context context = sandbox.context();
  zun::bench::Store store = zun::bench::store_5mb();
  if (!zun::save_data_json(context, store.entries)) {
    state.SkipWithError("cannot write data.json");
    for (auto _ : state) {
    }
    return;
  }
  zun::CommandBridge bridge(context);
  std::string content = zun::bench::big_content(store);
  const zun::Json& big = store.entries.at(store.big);
  auto args_for = [&](const std::string& text) {
    return zun::OrderedJson{{"data",
                             {{"id", big.at("id")},
                              {"name", big.at("name")},
                              {"content", text},
                              {"status", big.at("status")}}}};
  };
  SpawnOptions zunctl = command({ZUN_BENCH_ZUNCTL, "call", "write_data_json", "-"},
                                sandbox.environment(), sandbox.root() + "/zunctl.err");
  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    content += 'x';
    zunctl.input = args_for(content).dump();
    const Run run = spawn(zunctl);
    if (!exited_cleanly(run)) state.SkipWithError("zunctl call write_data_json - failed");
    ours.push_back(run.ms);
    state.SetIterationTime(run.ms / 1e3);

    // This process takes in the text zunctl saved, untimed: a save over another program's newer
    // text would keep that text as a copy of its own, and the store would grow by the large entry
    // at every turn.
    if (!bridge.call_and_wait("write_data_json", args_for(content))) {
      state.SkipWithError("write_data_json in process failed");
    }
    // Neither call waits on the work the other left for after its answer (the history copy holds
    // the store's lock): the next one starts once it is done.
    (void)bridge.call_and_wait("get_config", zun::OrderedJson::object());

    content += 'y';
    zun::OrderedJson args = args_for(content);
    const auto start = Clock::now();
    const auto outcome = bridge.call_and_wait("write_data_json", std::move(args));
    floor.push_back(ms_between(start, Clock::now()));
    if (!outcome) state.SkipWithError(outcome.error().c_str());
    (void)bridge.call_and_wait("get_config", zun::OrderedJson::object());
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["input_MB"] = static_cast<double>(zunctl.input.size()) / 1e6;
}
BENCHMARK(BM_ZunctlWriteDataJson)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A zunctl command run through bench/peak_memory: its run and the most memory it had resident
// (MB of 10^6 bytes, as the store's size is given).
struct Measured {
  Run run;
  double peak_mb = 0;
};

Measured run_with_peak(const Sandbox& sandbox, std::vector<std::string> args, std::string input) {
  const std::string out = sandbox.root() + "/peak.txt";
  std::vector<std::string> argv = {ZUN_BENCH_PEAK_MEMORY, out, ZUN_BENCH_ZUNCTL};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options =
      command(std::move(argv), sandbox.environment(), sandbox.root() + "/zunctl.err");
  options.input = std::move(input);
  Measured measured;
  measured.run = spawn(options);
  const std::string kilobytes = zun::bench::slurp(out);
  measured.peak_mb = kilobytes.empty() ? 0 : std::stod(kilobytes) * 1024 / 1e6;
  return measured;
}

double file_mb(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

void skip_all(benchmark::State& state, const std::string& why) {
  state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
}

// A store of 200 small entries and one of about 100 MB (2,800,000 lines), saved once through
// zunctl so that the hosts file and its history hold it as a user's would. Each iteration sends
// the large entry changed by one character to `zunctl call write_data_json -`, then runs
// `zunctl call check_entries` on the store; the figures are their peak resident memory against
// the size of data.json.
void BM_ZunctlSaveBigEntry(benchmark::State& state) {
  std::string why;
  if (!hosts_is_private(why)) return skip_all(state, why);
  constexpr std::size_t kLines = 2'800'000;
  const Sandbox sandbox;
  const zun::Context context = sandbox.context();
  std::string content;
  zun::OrderedJson args;
  {
    zun::bench::Store store = zun::bench::build_store(200, kLines);
    if (!zun::save_data_json(context, store.entries))
      return skip_all(state, "cannot write data.json");
    const zun::Json& big = store.entries.at(store.big);
    content = zun::bench::big_content(store);
    args = zun::OrderedJson{{"data",
                             {{"id", big.at("id")},
                              {"name", big.at("name")},
                              {"content", ""},
                              {"status", big.at("status")}}}};
  }
  auto save = [&] {
    args["data"]["content"] = content;
    std::string input = args.dump();
    args["data"]["content"] = "";
    return run_with_peak(sandbox, {"call", "write_data_json", "-"}, std::move(input));
  };
  content += 'x';
  if (!exited_cleanly(save().run)) return skip_all(state, "zunctl call write_data_json - failed");
  const std::string data_json = zun::data_json_path(context);
  std::vector<double> save_ratio;
  std::vector<double> save_peak;
  std::vector<double> check_ratio;
  std::vector<double> check_peak;
  std::vector<double> store_mb;
  for (auto _ : state) {
    content += 'x';
    const Measured saved = save();
    if (!exited_cleanly(saved.run)) state.SkipWithError("zunctl call write_data_json - failed");
    state.SetIterationTime(saved.run.ms / 1e3);
    const double size = file_mb(data_json);
    const Measured checked = run_with_peak(sandbox, {"call", "check_entries"}, "");
    if (!exited_cleanly(checked.run)) state.SkipWithError("zunctl call check_entries failed");
    store_mb.push_back(size);
    save_peak.push_back(saved.peak_mb);
    save_ratio.push_back(saved.peak_mb / size);
    check_peak.push_back(checked.peak_mb);
    check_ratio.push_back(checked.peak_mb / size);
  }
  state.counters["store_MB"] = zun::bench::median(store_mb);
  state.counters["peak_MB"] = zun::bench::median(save_peak);
  state.counters["memory_ratio"] = zun::bench::median(save_ratio);
  state.counters["check_peak_MB"] = zun::bench::median(check_peak);
  state.counters["check_memory_ratio"] = zun::bench::median(check_ratio);
}
BENCHMARK(BM_ZunctlSaveBigEntry)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// `zunctl call switch_entry` on a small entry of the 5 MB store (its large entry 150,000 lines),
// switched off and on in turn, against the same call in process; and its peak memory.
void BM_ZunctlSwitchEntry(benchmark::State& state) {
  std::string why;
  if (!hosts_is_private(why)) return skip_all(state, why);
  const Sandbox sandbox;
  const zun::Context context = sandbox.context();
  const zun::bench::Store store = zun::bench::store_5mb();
  if (!zun::save_data_json(context, store.entries))
    return skip_all(state, "cannot write data.json");
  const std::string id = store.entries.at(store.big == 0 ? 1 : 0).at("id").get<std::string>();
  zun::CommandBridge bridge(context);
  auto args_for = [&](const char* status) {
    return zun::OrderedJson{{"id", id}, {"status", status}};
  };
  (void)run_with_peak(sandbox, {"call", "switch_entry", args_for("on").dump()}, "");
  std::vector<double> ours;
  std::vector<double> floor;
  std::vector<double> peak;
  bool on = false;
  for (auto _ : state) {
    on = !on;
    const Measured run =
        run_with_peak(sandbox, {"call", "switch_entry", args_for(on ? "off" : "on").dump()}, "");
    if (!exited_cleanly(run.run)) state.SkipWithError("zunctl call switch_entry failed");
    ours.push_back(run.run.ms);
    peak.push_back(run.peak_mb);
    state.SetIterationTime(run.run.ms / 1e3);

    const auto start = Clock::now();
    const auto outcome = bridge.call_and_wait("switch_entry", args_for(on ? "on" : "off"));
    floor.push_back(ms_between(start, Clock::now()));
    if (!outcome) state.SkipWithError(outcome.error().c_str());
  }
  zun::bench::report_against_floor(state, ours, floor);
  state.counters["peak_MB"] = zun::bench::median(peak);
}
BENCHMARK(BM_ZunctlSwitchEntry)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the spawn to the end of the first QBackingStore::flush (the frame probe), then a further
// second of running (the window's loading is over by then) before the process is killed; its peak
// memory is the most it held by then.
void BM_ZunFirstFrame(benchmark::State& state) {
  const Sandbox sandbox;
  const Environment environment = sandbox.window_environment();
  constexpr int kSettleMs = 1000;
  const SpawnOptions zun =
      window(ZUN_BENCH_ZUN, environment, sandbox.root() + "/zun.err", kSettleMs);
  const SpawnOptions minimal =
      window(ZUN_BENCH_MINIMAL_WINDOW, environment, sandbox.root() + "/minimal.err", kSettleMs);
  // Once each first, so that font and other caches are warm for every timed run.
  spawn(zun);
  spawn(minimal);
  std::vector<double> frame;
  std::vector<double> floor_frame;
  std::vector<double> memory;
  std::vector<double> floor_memory;
  for (auto _ : state) {
    const Run ours = spawn(zun);
    const Run base = spawn(minimal);
    if (!ours.first_frame_ns || !base.first_frame_ns) {
      state.SkipWithError("no first frame reported (see zun.err / minimal.err)");
      break;
    }
    const double ours_ms = static_cast<double>(*ours.first_frame_ns - ours.start_ns) / 1e6;
    state.SetIterationTime(ours_ms / 1e3);
    frame.push_back(ours_ms);
    floor_frame.push_back(static_cast<double>(*base.first_frame_ns - base.start_ns) / 1e6);
    memory.push_back(ours.peak_mb);
    floor_memory.push_back(base.peak_mb);
  }
  state.counters["ms"] = zun::bench::median(frame);
  state.counters["floor_ms"] = zun::bench::median(floor_frame);
  state.counters["ratio"] = zun::bench::median(frame) / zun::bench::median(floor_frame);
  state.counters["peak_MB"] = zun::bench::median(memory);
  state.counters["floor_peak_MB"] = zun::bench::median(floor_memory);
  state.counters["memory_ratio"] = zun::bench::median(memory) / zun::bench::median(floor_memory);
}
BENCHMARK(BM_ZunFirstFrame)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
