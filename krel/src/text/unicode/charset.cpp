/*
 * Builds sets of code points and finds the first string with a character outside them. Code points
 * below 128 live in two bit masks and the rest in a sorted vector, so build must sort before
 * contains can search. The batch check builds its sets once and then scans the items in order,
 * stopping at the first offender.
 */
#include "text/unicode/charset.h"

#include <algorithm>

#include "platform/utf8.h"

namespace krel {

CodepointSet CodepointSet::build(std::string_view utf8) {
  CodepointSet s;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = platform::utf8::next_code_point(utf8, pos);
    // One bit per code point: '_' is 95, so it sets bit 31 of high_.
    if (c < 64) s.low_ |= std::uint64_t{1} << c;
    else if (c < 128) s.high_ |= std::uint64_t{1} << (c - 64);
    else s.others_.push_back(static_cast<std::uint32_t>(c));
  }
  // Short lists get an insertion sort, longer ones std::sort; both leave the order that unique and
  // binary_search need.
  if (s.others_.size() <= 20) {
    for (std::size_t i = 1; i < s.others_.size(); ++i)
      for (std::size_t j = i; j > 0 && s.others_[j - 1] > s.others_[j]; --j) std::swap(s.others_[j - 1], s.others_[j]);
  } else {
    std::sort(s.others_.begin(), s.others_.end());
  }
  s.others_.erase(std::unique(s.others_.begin(), s.others_.end()), s.others_.end());
  return s;
}

bool CodepointSet::contains(char32_t c) const {
  if (c < 64) return (low_ >> c) & 1;
  if (c < 128) return (high_ >> (c - 64)) & 1;
  if (others_.empty()) return false;
  if (others_.size() == 1) return others_[0] == c;
  return std::binary_search(others_.begin(), others_.end(), static_cast<std::uint32_t>(c));
}

// Without `first`, position 0 is checked against `rest` as well. An empty item counts as an
// offender at position 0.
std::optional<CharsetOffender> first_invalid_offender_core(std::span<const std::string_view> items,
                                                           std::optional<std::string_view> first,
                                                           std::string_view rest) {
  const CodepointSet rest_set = CodepointSet::build(rest);
  const std::optional<CodepointSet> first_set = first ? std::optional(CodepointSet::build(*first)) : std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = items[i];
    if (item.empty()) return CharsetOffender{i, 0, {}};
    std::size_t pos = 0, index = 0;
    while (pos < item.size()) {
      const std::size_t start = pos;
      const char32_t c = platform::utf8::next_code_point(item, pos);
      const CodepointSet& set = (index == 0 && first_set) ? *first_set : rest_set;
      // The offender is reported as its source bytes, while its position counts code points.
      if (!set.contains(c)) return CharsetOffender{i, index, std::string(item.substr(start, pos - start))};
      ++index;
    }
  }
  return std::nullopt;
}

long long first_invalid_charset_core(std::span<const std::string_view> items, std::optional<std::string_view> first,
                                     std::string_view rest) {
  auto o = first_invalid_offender_core(items, first, rest);
  return o ? static_cast<long long>(o->item) : -1;
}

}  // namespace krel
