#pragma once

#include <expected>
#include <string>

namespace zun {

// Every fallible operation of the command layer answers with a value or a user-facing error text.
template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace zun
