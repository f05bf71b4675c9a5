#include "hosts_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "entry_store.h"
#include "os_error.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {

std::string compose_hosts_text_from(const Json& entries) {
  std::vector<const std::string*> parts;
  std::size_t size = 0;
  for (const auto& element : entries) {
    if (!element.is_object()) continue;
    const auto status = element.find("status");
    const auto content = element.find("content");
    if (status == element.end() || content == element.end()) continue;
    if (!status->is_string() || status->get_ref<const std::string&>() != "on") continue;
    if (!content->is_string()) continue;
    parts.push_back(&content->get_ref<const std::string&>());
    size += parts.back()->size() + 1;
  }
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\n';
    text += *parts[i];
  }
  return text;
}

Result<std::string> compose_hosts_text(const Context& context) {
  const auto store = load_entry_list(context);
  if (!store) return fail(store.error());
  // A store that could not be read is not an empty list: composing from it would empty the hosts
  // file.
  if (store->unread) {
    const std::string why = *store->unread
                                ? std::string(kInvalidUtf8Message)
                                : own_file_error(store->unread->error(), data_json_path(context));
    return fail("无法读取data.json，未写入hosts文件: " + why);
  }
  return compose_hosts_text_from(store->entries);
}

namespace {

// A line's key: the line without surrounding white space. Most lines start and end with a
// printable ASCII character, and those need no decoding at all.
std::string_view line_key(std::string_view line) {
  if (line.empty()) return line;
  const auto printable = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x80;
  };
  if (printable(line.front()) && printable(line.back())) return line;
  return trim_unicode_space(line);
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  return h;
}

// A fast hash of a line's key, eight bytes at a time.
std::uint64_t key_hash(std::string_view key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + i, sizeof word);
    h = mix(h ^ word) + 0x9E3779B97F4A7C15ULL;
  }
  if (i < key.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data() + i, key.size() - i);
    h = mix(h ^ word) + 0x9E3779B97F4A7C15ULL;
  }
  return mix(h);
}

// The keys seen so far: open addressing in one flat table of 64-bit slots, at most half full, so
// that a block list of half a million lines takes no allocation per line. A slot holds 24 bits of
// the key's hash and, in the other 40, the number of the key in the list of keys kept (plus one;
// 0 marks a free slot), so only keys whose hashes agree are compared. A table that size lives far
// outside the caches, so lines are looked up in batches: the slots of a whole batch are fetched
// from memory together before the first of them is needed.
class SeenKeys {
 public:
  explicit SeenKeys(std::size_t lines) {
    std::size_t capacity = 16;
    while (capacity < lines * 2) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    keys_.reserve(lines);
  }

  std::uint64_t prefetch(std::string_view key) const {
    const std::uint64_t hash = key_hash(key);
    __builtin_prefetch(&slots_[hash & mask_]);
    return hash;
  }

  // Whether the key is new; a new key is remembered.
  bool insert(std::string_view key, std::uint64_t hash) {
    const std::uint64_t tag = (hash >> 40) << 40;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        keys_.push_back(key);
        slots_[i] = tag | keys_.size();
        return true;
      }
      if ((slot & ~kNumberMask) == tag && keys_[(slot & kNumberMask) - 1] == key) return false;
    }
  }

 private:
  static constexpr std::uint64_t kNumberMask = (std::uint64_t{1} << 40) - 1;

  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::vector<std::string_view> keys_;
};

// The lines of a text, a batch at a time, with their keys and hashes.
struct LineBatch {
  static constexpr std::size_t kSize = 16;
  struct Line {
    std::size_t start;
    std::size_t stop;  // the line feed after it, or the end of the text
    std::string_view key;
    std::uint64_t hash;
  };
  Line lines[kSize];
  std::size_t count = 0;
};

}  // namespace

std::string remove_duplicate_lines_in_text(std::string_view text) {
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  std::string out;
  out.reserve(text.size());
  SeenKeys seen(lines);
  // Kept lines that follow one another in the text are copied in one piece.
  std::size_t run_start = 0;
  std::size_t run_end = 0;
  bool in_run = false;
  bool first = true;
  const auto keep = [&](const LineBatch::Line& line) {
    if (in_run && run_end + 1 == line.start) {
      run_end = line.stop;
      return;
    }
    if (in_run) {
      if (!first) out += '\n';
      out.append(text.substr(run_start, run_end - run_start));
      first = false;
    }
    run_start = line.start;
    run_end = line.stop;
    in_run = true;
  };
  LineBatch batch;
  std::size_t start = 0;
  bool more = true;
  while (more) {
    batch.count = 0;
    while (more && batch.count < LineBatch::kSize) {
      const std::size_t end = text.find('\n', start);
      const std::size_t stop = end == std::string_view::npos ? text.size() : end;
      const std::string_view key = line_key(text.substr(start, stop - start));
      if (!key.empty()) batch.lines[batch.count++] = {start, stop, key, seen.prefetch(key)};
      more = end != std::string_view::npos;
      start = stop + 1;
    }
    for (std::size_t i = 0; i < batch.count; ++i) {
      const LineBatch::Line& line = batch.lines[i];
      if (seen.insert(line.key, line.hash)) keep(line);
    }
  }
  if (in_run) {
    if (!first) out += '\n';
    out.append(text.substr(run_start, run_end - run_start));
  }
  return out;
}

void remove_duplicate_lines(Json& entries) {
  if (!entries.is_array()) return;
  for (auto& element : entries) {
    if (!element.is_object()) continue;
    const auto content = element.find("content");
    if (content == element.end() || !content->is_string()) continue;
    *content = remove_duplicate_lines_in_text(content->get_ref<const std::string&>());
  }
}

}  // namespace zun
