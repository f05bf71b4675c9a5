#include "yaml_reader.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace zun {
namespace {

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
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return Json(std::stod(text));
  if (error != std::errc()) return std::nullopt;
  if (!negative) return Json(value);
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    return Json(-static_cast<double>(value));
  }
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
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return Json(value);
}

Json plain_scalar(const std::string& text) {
  if (is_one_of(text, {"true", "True", "TRUE"})) return true;
  if (is_one_of(text, {"false", "False", "FALSE"})) return false;
  if (is_one_of(text, {"null", "Null", "NULL", "~", ""})) return nullptr;
  if (auto integer = as_integer(text)) return *integer;
  if (auto number = as_float(text)) return *number;
  return text;
}

class Converter {
 public:
  explicit Converter(std::size_t max_nodes) : budget_(max_nodes) {}

  Json convert(const YAML::Node& node, int depth) {
    if (budget_ == 0 || depth > kMaxJsonDepth) throw TooLarge{};
    --budget_;
    switch (node.Type()) {
      case YAML::NodeType::Scalar:
        // The reader tags quoted and block scalars "!", plain ones "?".
        return node.Tag() == "!" ? Json(node.Scalar()) : plain_scalar(node.Scalar());
      case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& element : node) out.push_back(convert(element, depth + 1));
        return out;
      }
      case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& member : node) {
          if (!member.first.IsScalar()) throw std::runtime_error("a mapping key is not a scalar");
          out[member.first.Scalar()] = convert(member.second, depth + 1);
        }
        return out;
      }
      default:
        return nullptr;
    }
  }

 private:
  std::size_t budget_;
};

}  // namespace

Result<Json> parse_yaml(std::string_view text, std::size_t max_nodes) {
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    return Converter(max_nodes).convert(root, 0);
  } catch (const TooLarge&) {
    return fail("the document is too large or nested too deeply");
  } catch (const YAML::Exception& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace zun
