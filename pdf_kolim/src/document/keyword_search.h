#pragma once
// Where a keyword such as "endobj" first occurs in file bytes. Searching for
// its last byte ('j' of "obj") finds far fewer candidates in text than its
// first ('e', 'o'), and a candidate ends the keyword at the same place.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace pdf_kolim::document_detail {

// The first position >= `from` where `needle` (non-empty) starts in `hay`,
// else npos: the same answer as hay.find(needle, from).
inline std::size_t find_keyword(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  const std::size_t m = needle.size();
  const std::size_t n = hay.size();
  if (m == 0 || n < m || from > n - m) return std::string_view::npos;
  const char last = needle[m - 1];
  const char* base = hay.data();
  std::size_t p = from + m - 1;  // where the last byte of a match starting at `from` is
  while (p < n) {
    const void* hit = std::memchr(base + p, last, n - p);
    if (!hit) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    if (std::memcmp(base + at - (m - 1), needle.data(), m - 1) == 0) return at - (m - 1);
    p = at + 1;
  }
  return std::string_view::npos;
}

}  // namespace pdf_kolim::document_detail
