/*
 * Turns the first document of a YAML text into a Json value straight from yaml-cpp's parse events,
 * with no node tree in between. parse_yaml drives the parser, which calls Builder once per event;
 * Builder keeps a stack of the containers still open and hands each completed value to the one
 * around it, or to the root when none is open. Plain scalars get their type from their spelling,
 * by trying one reading after another. Problems travel as exceptions inside and leave parse_yaml
 * as failed results.
 */
#include "yaml_reader.h"

#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <spanstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace zun {
namespace {

// Not derived from std::exception, so only its own handler in parse_yaml catches it and gives it a
// message.
struct TooLarge {};

bool is_one_of(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text == word) return true;
  }
  return false;
}

// An integer of the core schema: [-+]?[0-9]+, 0o[0-7]+ or 0x[0-9a-fA-F]+.
std::optional<Json> as_integer(const std::string& text) {
  std::string_view digits = text;
  int base = 10;
  bool negative = false;
  // A prefix excludes a sign: "-0x10" takes the sign branch below, base 10 stops at the x, and the
  // text ends up a string.
  if (digits.starts_with("0x")) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.starts_with("0o")) {
    base = 8;
    digits.remove_prefix(2);
  } else if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Must come before the range check: on overflow from_chars still moves end past all the digits,
  // so a long digit run with a letter behind it is rejected here instead of being taken for a big
  // number.
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return Json(std::stod(text));
  if (error != std::errc()) return std::nullopt;
  if (!negative) return Json(value);
  // The negative side reaches one further than the positive: -9223372036854775808 is still an
  // integer, -9223372036854775809 becomes a double.
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    return Json(-static_cast<double>(value));
  }
  // Subtracting while unsigned wraps instead of overflowing, so even the lowest 64-bit integer
  // converts: for "-5", 0 - 5 wraps to 2^64 - 5, which reads as -5 when signed.
  return Json(static_cast<std::int64_t>(0 - value));
}

// A float of the core schema: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, or the
// infinities and not-a-number, which JSON cannot hold and which stay texts.
std::optional<Json> as_float(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on either side of the point are enough: "5." and ".5" pass with one each, while "." and
  // "-" have none and stay text.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const double value = std::strtod(text.c_str(), nullptr);
  // A number too large for a double, such as 1e999, comes back infinite and stays text too.
  if (!std::isfinite(value)) return std::nullopt;
  return Json(value);
}

Json plain_scalar(const std::string& text) {
  if (is_one_of(text, {"true", "True", "TRUE"})) return true;
  if (is_one_of(text, {"false", "False", "FALSE"})) return false;
  if (is_one_of(text, {"null", "Null", "NULL", "~", ""})) return nullptr;
  // Integers go first because as_float also accepts "12" and would turn it into a double.
  if (auto integer = as_integer(text)) return *integer;
  if (auto number = as_float(text)) return *number;
  return text;
}

// Builds the value from the reader's events. Aliases are expanded by copying the anchored value,
// after checking that its size still fits the budget, so a text of nested aliases is refused
// before it can grow.
class Builder : public YAML::EventHandler {
 public:
  explicit Builder(std::size_t max_nodes) : budget_(max_nodes) {}

  Json take() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
    if (expecting_key()) throw std::runtime_error("a mapping key is null");
    finish(Json(nullptr), 1, anchor);
  }
  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    const auto it = anchored_.find(anchor);
    // A container is registered only once it closes, so an alias to a container from inside itself
    // ends here and no value can contain itself.
    if (it == anchored_.end()) throw std::runtime_error("an alias names no anchor");
    if (expecting_key()) {
      if (!it->second.value.is_string()) throw std::runtime_error("a mapping key is not a text");
      open_.back().key = it->second.value.get<std::string>();
      return;
    }
    spend(it->second.size);
    finish(Json(it->second.value), it->second.size, YAML::NullAnchor);
  }
  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    if (expecting_key()) {
      // Keys keep their spelling and skip plain_scalar: the key 1 becomes "1". An anchor on a key
      // likewise remembers a string.
      open_.back().key = value;
      if (anchor != YAML::NullAnchor) anchored_[anchor] = {Json(value), 1};
      return;
    }
    spend(1);
    // The reader tags quoted and block scalars "!", plain ones "?".
    finish(tag == "!" ? Json(value) : plain_scalar(value), 1, anchor);
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(Json::array(), anchor);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(Json::object(), anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  // A container still being filled. Its size starts at 1 for the container itself and grows as
  // children finish.
  struct Frame {
    Json value;
    YAML::anchor_t anchor;
    std::size_t size = 1;
    std::optional<std::string> key = std::nullopt;  // in a mapping: the key whose value comes next
  };
  struct Anchored {
    Json value;
    std::size_t size;
  };

  // The events do not say whether a scalar is a key or a value; a mapping on top of the stack with
  // no key pending means a key comes next.
  bool expecting_key() const {
    return !open_.empty() && open_.back().value.is_object() && !open_.back().key;
  }

  void spend(std::size_t nodes) {
    // Comparing before subtracting keeps the unsigned budget from wrapping around.
    if (nodes > budget_) throw TooLarge{};
    budget_ -= nodes;
  }

  void open(Json value, YAML::anchor_t anchor) {
    if (expecting_key()) throw std::runtime_error("a mapping key is not a scalar");
    // Checked before the push, so the stack never holds more than kMaxJsonDepth frames.
    if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) throw TooLarge{};
    spend(1);
    open_.push_back({std::move(value), anchor});
  }

  void close() {
    Frame frame = std::move(open_.back());
    // The frame must be off the stack before finish runs, since finish takes the top frame as the
    // parent.
    open_.pop_back();
    finish(std::move(frame.value), frame.size, frame.anchor);
  }

  void finish(Json value, std::size_t size, YAML::anchor_t anchor) {
    // The copy for later aliases has to be made before the value is moved away below.
    if (anchor != YAML::NullAnchor) anchored_[anchor] = {value, size};
    if (open_.empty()) {
      root_ = std::move(value);
      return;
    }
    Frame& parent = open_.back();
    // Sizes count aliases as expanded: [x, x] has size 3, and a list of two aliases to it has 1 +
    // 3 + 3 = 7, which is what an alias to that list then costs.
    parent.size += size;
    if (parent.value.is_array()) {
      parent.value.push_back(std::move(value));
    } else {
      // A repeated key replaces the earlier value. Clearing the pending key afterwards makes the
      // next event a key again.
      parent.value[*parent.key] = std::move(value);
      parent.key.reset();
    }
  }

  std::size_t budget_;
  Json root_;
  std::vector<Frame> open_;
  std::unordered_map<YAML::anchor_t, Anchored> anchored_;
};

}  // namespace

Result<Json> parse_yaml(std::string_view text, std::size_t max_nodes) {
  try {
    // The stream reads the caller's characters in place, so the text must stay alive until the
    // parse ends.
    std::ispanstream in(std::span<const char>(text.data(), text.size()));
    YAML::Parser parser(in);
    Builder builder(max_nodes);
    // A text without any document, such as an empty one, is a null value and not an error.
    if (!parser.HandleNextDocument(builder)) return Json(nullptr);
    return builder.take();
  } catch (const TooLarge&) {
    return fail("the document is too large or nested too deeply");
  } catch (const YAML::Exception& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace zun
