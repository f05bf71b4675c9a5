// Deterministic data for the benchmarks: block-list-like hosts text and entry stores of known
// sizes, generated from a fixed seed so every run and every machine sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data_dir.h"
#include "json_text.h"

namespace zun::bench {

inline constexpr std::uint64_t kSeed = 20240611;

// A small, fast generator with a fixed algorithm (the standard distributions vary between
// libraries, so they are not used).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A number in [0, bound).
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(next() % (bound == 0 ? 1 : bound));
  }
  bool chance(std::uint32_t per_thousand) { return below(1000) < per_thousand; }

 private:
  std::uint64_t state_;
};

// `lines` lines of a downloaded block list: mostly "0.0.0.0 host-N.example.com", some other
// addresses and forms, a comment heading every few hundred lines, blank lines, repeated lines
// (some with extra white space around them), and whole sections with CR LF line ends. Every line
// ends with a line break.
std::string block_list_text(std::size_t lines, std::uint64_t seed = kSeed);

// A lower-case UUID-like id, as the window gives new entries.
std::string entry_id(Random& random);

// One entry as the window writes it: id, name, content, status.
Json make_entry(std::string id, std::string name, std::string content, bool on);

// What the benchmarks work on.
struct Store {
  Json entries;         // the list, as written to data.json
  std::size_t big = 0;  // index of the large entry in `entries`
};

// `small_entries` small entries (a few lines each, about half of them on) with one enabled entry
// of `big_lines` block-list lines among them.
Store build_store(int small_entries, std::size_t big_lines, std::uint64_t seed = kSeed);

// 200 small entries and one of 150,000 lines: data.json of about 5 MB.
Store store_5mb();
// The same shape with a 600,000-line entry: about 20 MB, for how the cost grows with the size.
Store store_20mb();
// A single enabled entry of 500,000 lines.
Store single_500k_entry();

// The content of the large entry.
const std::string& big_content(const Store& store);

// A private directory under $TMPDIR (or /tmp) holding a data directory laid out as the program
// does it (init_data) and a hosts file of its own. Removed with everything in it at destruction.
class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string& root() const { return root_; }
  // {root/home/.zun, root/hosts}
  const Context& context() const { return context_; }
  std::string home() const { return root_ + "/home"; }

  // Saves the list as data.json (the program's own writer) and the hosts file from it.
  void install(const Store& store) const;

 private:
  std::string root_;
  Context context_;
};

// Whole file contents, or an empty text when it cannot be read.
std::string slurp(const std::string& path);

// The middle of the values (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// The counters every timed figure reports beside its floor: "ms" and "floor_ms" (medians) and
// "ratio", ours over the floor.
void report_against_floor(benchmark::State& state, const std::vector<double>& ours,
                          const std::vector<double>& floor);

}  // namespace zun::bench
