#pragma once
// The answer of a text transform: nullopt when the output equals the input
// byte for byte (the caller then hands back its own object), else the new
// text.
#include <optional>
#include <string>
#include <string_view>

namespace krel {

using TextResult = std::optional<std::string>;

// The text a result stands for, given the input it was computed from.
inline std::string_view result_text(const TextResult& r, std::string_view input) {
  return r ? std::string_view(*r) : input;
}

// Turns a freshly built output into a result: unchanged when equal.
inline TextResult unless_equal(std::string out, std::string_view input) {
  if (out == input) return std::nullopt;
  return out;
}

}  // namespace krel
