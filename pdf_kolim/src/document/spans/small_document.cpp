/*
 * Small list helpers that drop repeated split points, find words that begin a text, take a limited
 * number of object numbers, and cut byte strings into one-byte or two-byte codes.
 */
#include "document/spans/small_document.h"

#include <algorithm>

namespace pdf_kolim {

void dedupe_split_points(std::vector<std::pair<std::uint64_t, std::string>>& points,
                         std::unordered_set<std::uint64_t>& seen) {
  // A failed insert marks a repeat. Numbers already in the set on entry are dropped too, and the
  // set keeps the new ones for later calls.
  std::erase_if(points, [&seen](const auto& point) { return !seen.insert(point.first).second; });
}

std::vector<std::string_view> prefix_words(const std::unordered_map<std::string, std::uint64_t>& words,
                                           std::string_view text) {
  std::vector<std::string_view> out;
  // The views point into the map's keys, so they must not outlive those entries; their order is
  // the map's own.
  for (const auto& [word, remaining] : words)
    if (remaining != 0 && !word.empty() && text.starts_with(word)) out.emplace_back(word);
  return out;
}

std::vector<std::uint32_t> first_object_numbers(const std::unordered_set<std::uint32_t>& numbers, std::size_t limit) {
  std::vector<std::uint32_t> out;
  out.reserve(std::min(limit, numbers.size()));
  // The set is unordered, so a limit below its size yields arbitrary members, not the smallest.
  for (const std::uint32_t n : numbers) {
    if (out.size() >= limit) break;
    out.push_back(n);
  }
  return out;
}

std::vector<CodeUnit> two_byte_code_units(std::string_view bytes) {
  std::vector<CodeUnit> out;
  out.reserve(bytes.size() / 2);
  // An odd last byte is ignored. Bytes 01 02 give code 258.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[i]);
    const auto lo = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(CodeUnit{static_cast<std::uint32_t>(hi) * 256u + lo, std::string(bytes.substr(i, 2))});
  }
  return out;
}

std::vector<CodeUnit> one_byte_code_units(std::string_view bytes) {
  std::vector<CodeUnit> out;
  out.reserve(bytes.size());
  for (const char b : bytes) out.push_back(CodeUnit{static_cast<unsigned char>(b), std::string(1, b)});
  return out;
}

}  // namespace pdf_kolim
