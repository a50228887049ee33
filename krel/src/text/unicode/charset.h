#pragma once
// Sets of permitted code points and the batch check of identifier-like
// strings against a first-position set and a rest set.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krel {

class CodepointSet {
 public:
  static CodepointSet build(std::string_view utf8);
  bool contains(char32_t c) const;

 private:
  std::uint64_t low_ = 0;   // code points 0..63
  std::uint64_t high_ = 0;  // code points 64..127
  std::vector<std::uint32_t> others_;  // sorted, unique
};

struct CharsetOffender {
  std::size_t item;
  std::size_t position;   // in code points
  std::string character;  // empty for an empty item
};

// The first item that breaks the rule, or nothing.
std::optional<CharsetOffender> first_invalid_offender_core(std::span<const std::string_view> items,
                                                           std::optional<std::string_view> first,
                                                           std::string_view rest);
long long first_invalid_charset_core(std::span<const std::string_view> items, std::optional<std::string_view> first,
                                     std::string_view rest);

}  // namespace krel
