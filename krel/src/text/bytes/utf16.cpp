#include "text/bytes/utf16.h"

#include <bit>
#include <cstring>

namespace krel {

std::optional<std::uint64_t> utf16_len_of_utf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  // ASCII fast path.
  std::size_t i = 0;
  bool ascii = true;
  for (; i + 8 <= n && ascii; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) ascii = false;
  }
  if (ascii) {
    for (; i < n; ++i)
      if (p[i] & 0x80) {
        ascii = false;
        break;
      }
  }
  if (ascii) {
    if (n > static_cast<std::size_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::uint64_t>(n) * 2;
  }
  // Count lead bytes (non-continuation) and four-byte leads, eight bytes at a time.
  std::uint64_t c = 0, a = 0;
  i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // continuation: top bits 10 -> bit7 set and bit6 clear
    const std::uint64_t cont = w & ~(w << 1) & 0x8080808080808080ULL;
    c += 8 - static_cast<std::uint64_t>(std::popcount(cont));
    // F0..F7 have top five bits 11110; valid UTF-8 has only F0..F4.
    const std::uint64_t f = w & (w << 1) & (w << 2) & (w << 3) & ~(w << 4) & 0x8080808080808080ULL;
    a += static_cast<std::uint64_t>(std::popcount(f));
  }
  for (; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) ++c;
    if (p[i] >= 0xF0) ++a;
  }
  const std::uint64_t units = c + a;
  if (units < c || units > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return units * 2;
}

}  // namespace krel
