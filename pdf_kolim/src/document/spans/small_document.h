#pragma once
// Small selections of the bookmark split planning, the object loader's
// diagnostics, a word segmentation pass and the code-unit splitter.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pdf_kolim {

// Drops every entry whose start page was seen earlier (`seen` starts
// empty); the first of each page stays, order kept.
void dedupe_split_points(std::vector<std::pair<std::uint64_t, std::string>>& points,
                         std::unordered_set<std::uint64_t>& seen);

// The entries whose page index is less than `page_count`.
template <typename Entry>
std::vector<const Entry*> entries_before_page(std::span<const Entry> entries, std::uint64_t page_count) {
  std::vector<const Entry*> out;
  for (const Entry& entry : entries)
    if (static_cast<std::uint64_t>(std::get<0>(entry)) < page_count) out.push_back(&entry);
  return out;
}

// The words with a count left, not empty, that `text` starts with (bytes);
// in the map's order.
std::vector<std::string_view> prefix_words(const std::unordered_map<std::string, std::uint64_t>& words,
                                           std::string_view text);

// At most `limit` numbers, in the set's order.
std::vector<std::uint32_t> first_object_numbers(const std::unordered_set<std::uint32_t>& numbers, std::size_t limit);

struct CodeUnit {
  std::uint32_t code = 0;
  std::string bytes;
  friend bool operator==(const CodeUnit&, const CodeUnit&) = default;
};

// Byte pairs (a trailing odd byte is dropped) / single bytes as codes.
std::vector<CodeUnit> two_byte_code_units(std::string_view bytes);
std::vector<CodeUnit> one_byte_code_units(std::string_view bytes);

}  // namespace pdf_kolim
