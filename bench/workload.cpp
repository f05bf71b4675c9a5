/*
 * Generates synthetic hosts data for the benchmarks and gives them a throwaway home directory to
 * run in. A seeded generator drives both the long block list and the small entries around it. A
 * workspace creates its temporary directory on construction, fills the data directory and the
 * hosts file from one store on install, and removes the directory on destruction. The remaining
 * helpers read a file back whole and reduce timings to medians for the benchmark counters.
 */
#include "workload.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "data_init.h"
#include "entry_store.h"
#include "hosts_text.h"
#include "system_hosts.h"

namespace zun::bench {

// The state moves by an odd constant, so it runs through all 2^64 values before repeating; the
// mixing works on the copy in z and does not feed back into state_.
std::uint64_t Random::next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

namespace {

// The line for host number `host`: a number always gives the same line, so a repeated number is
// a repeated line.
void append_host_line(std::string& out, std::uint32_t host) {
  const std::string n = std::to_string(host);
  // The 32-bit product wraps and its top four bits give 0 to 15, of which eleven fall to the
  // default. Host 1000 gives 145972072, whose top four bits are 0, so it becomes a tracker line.
  switch ((host * 2654435761u) >> 28) {  // sixteen forms, most of them the plain one
    case 0:
      out += "127.0.0.1 tracker-" + n + ".example.org";
      break;
    case 1:
      out += "0.0.0.0 ads.host-" + n + ".example.net";
      break;
    case 2:
      out += "::1 host-" + n + ".example.com";
      break;
    case 3:
      out += "0.0.0.0 host-" + n + ".example.com # reported " + std::to_string(host % 28 + 1);
      break;
    case 4:
      out += "0.0.0.0 host-" + n + ".example.com www.host-" + n + ".example.com";
      break;
    default:
      out += "0.0.0.0 host-" + n + ".example.com";
      break;
  }
}

constexpr std::size_t kSectionLines = 500;

}  // namespace

std::string block_list_text(std::size_t lines, std::uint64_t seed) {
  Random random(seed);
  std::string out;
  out.reserve(lines * 34);
  std::vector<std::uint32_t> emitted;
  emitted.reserve(lines);
  // Fresh lines name hosts in rising order with gaps, so only the deliberate repeats repeat.
  std::uint32_t next_host = 1000;
  const char* end = "\n";
  for (std::size_t i = 0; i < lines; ++i) {
    if (i % kSectionLines == 0) {
      const std::size_t section = i / kSectionLines;
      // Every seventh section was pasted from a file with Windows line ends.
      end = section % 7 == 3 ? "\r\n" : "\n";
      out += "# ---- section " + std::to_string(section) + ": advertising and tracking hosts ----";
      out += end;
      continue;
    }
    if (random.chance(5)) {
      out += end;
      continue;
    }
    // The emptiness test comes first because the first host line has nothing to repeat. Padding
    // makes a repeat differ from its earlier copy only in the blanks around it.
    if (!emitted.empty() && random.chance(80)) {
      const std::uint32_t host = emitted[random.below(static_cast<std::uint32_t>(emitted.size()))];
      const bool padded = random.chance(250);
      if (padded) out += "  ";
      append_host_line(out, host);
      if (padded) out += " \t";
    } else {
      const std::uint32_t host = next_host;
      next_host += 1 + random.below(3);
      append_host_line(out, host);
      emitted.push_back(host);
    }
    out += end;
  }
  return out;
}

std::string entry_id(Random& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    // Dashes before digits 8, 12, 16 and 20 give groups of 8-4-4-4-12, 36 characters in all.
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += kHex[random.below(16)];
  }
  return id;
}

Json make_entry(std::string id, std::string name, std::string content, bool on) {
  Json entry = Json::object();
  entry["id"] = std::move(id);
  entry["name"] = std::move(name);
  entry["content"] = std::move(content);
  entry["status"] = on ? "on" : "off";
  return entry;
}

Store build_store(int small_entries, std::size_t big_lines, std::uint64_t seed) {
  // The xor separates this stream from the block list's, which starts from the plain seed, so the
  // big text depends on big_lines and seed but not on small_entries.
  Random random(seed ^ 0x5eedULL);
  static constexpr const char* kKinds[] = {"dev", "staging", "office", "vpn", "lab"};
  Store store;
  store.entries = Json::array();
  for (int i = 0; i < small_entries; ++i) {
    const std::string kind = kKinds[random.below(5)];
    const std::string n = std::to_string(i);
    std::string content = "# " + kind + " machines, group " + n + "\n";
    const std::uint32_t hosts = 2 + random.below(5);
    for (std::uint32_t h = 0; h < hosts; ++h) {
      // The modulo keeps the third octet valid; entry 250 shares its subnet with entry 0.
      content += "192.168." + std::to_string(i % 250) + "." + std::to_string(10 + h) + " " + kind +
                 n + "-" + std::to_string(h) + ".internal.example\n";
    }
    // No line end here, so small entries end in an unterminated line, unlike the block list.
    content += "127.0.0.1 " + kind + n + ".local";
    store.entries.push_back(
        make_entry(entry_id(random), kind + " " + n, std::move(content), random.chance(500)));
  }
  // With 200 small entries the big one lands at index 100; with none it is the sole element, at
  // index 0.
  if (big_lines > 0) {
    // In the middle of the list, enabled.
    store.big = static_cast<std::size_t>(small_entries / 2);
    store.entries.insert(
        store.entries.begin() + static_cast<std::ptrdiff_t>(store.big),
        make_entry(entry_id(random), "ads and trackers", block_list_text(big_lines, seed), true));
  }
  return store;
}

Store store_5mb() {
  return build_store(200, 150'000);
}

Store store_20mb() {
  return build_store(200, 600'000);
}

Store single_500k_entry() {
  return build_store(0, 500'000);
}

// The reference points into the store, so the store must outlive it and keep that entry unchanged.
const std::string& big_content(const Store& store) {
  return store.entries.at(store.big).at("content").get_ref<const std::string&>();
}

Workspace::Workspace() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zun-bench-XXXXXX";
  // mkdtemp overwrites the X's in place, so pattern holds the real directory name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  context_ = Context{root_ + "/home/.zun", root_ + "/hosts"};
  std::filesystem::create_directories(root_ + "/home");
  if (auto made = init_data(context_); !made) throw std::runtime_error(made.error());
  std::ofstream(context_.hosts_path) << "127.0.0.1 localhost\n";
}

Workspace::~Workspace() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which would end the program
  // from a destructor.
  std::filesystem::remove_all(root_, ignored);
}

void Workspace::install(const Store& store) const {
  if (auto saved = save_data_json(context_, store.entries); !saved) {
    throw std::runtime_error(saved.error());
  }
  // Composed from the same entries just saved, so the hosts file matches the stored data from the
  // start.
  const auto written =
      write_system_hosts_file(context_.hosts_path, compose_hosts_text_from(store.entries));
  if (!written) throw std::runtime_error(written.error());
}

std::string slurp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0) bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  for (;;) {
    // A full buffer must grow before reading, since a zero-length read returns 0 and would pass
    // for the end of the file. The size from fstat is thus only a first guess, and the final
    // resize trims the excess.
    if (have == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  // An even count averages the middle pair: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void report_against_floor(benchmark::State& state, const std::vector<double>& ours,
                          const std::vector<double>& floor) {
  state.counters["ms"] = median(ours);
  state.counters["floor_ms"] = median(floor);
  // Needs a nonzero floor median; an empty floor list has median 0.
  state.counters["ratio"] = median(ours) / median(floor);
}

}  // namespace zun::bench
