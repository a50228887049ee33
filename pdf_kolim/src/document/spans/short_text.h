#pragma once
// Texts of at most 16 bytes, most span texts, read as two words (a few
// fixed-size loads that may overlap, never past either end), tested a word
// at a time and written back from the words without a library call.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_lanes.h"
#include "platform/short_copy.h"

namespace pdf_kolim::spans {

inline constexpr std::size_t kShortTextMax = 16;

// The bytes of a short text as two words; the bytes a word does not hold
// are 0.
struct ShortWords {
  std::uint64_t head = 0, tail = 0;

  bool ascii() const { return ((head | tail) & platform::lanes::kHigh) == 0; }
  // `c` is not 0.
  bool has_byte(unsigned char c) const {
    return (platform::lanes::bytes_equal(head, c) | platform::lanes::bytes_equal(tail, c)) != 0;
  }
  // A place at or before the first byte `c` (not 0) of the `n` bytes read,
  // when has_byte: the exact place from four bytes on, 0 below.
  std::size_t find_from(unsigned char c, std::size_t n) const {
    if (n < 4) return 0;
    const std::uint64_t in_head = platform::lanes::bytes_equal(head, c);
    if (in_head != 0) return static_cast<std::size_t>(std::countr_zero(in_head)) / 8;
    const std::uint64_t in_tail = platform::lanes::bytes_equal(tail, c);
    return (n >= 8 ? n - 8 : n - 4) + static_cast<std::size_t>(std::countr_zero(in_tail)) / 8;
  }
  // Writes the `n` bytes read back to `to` from the words, by the stores
  // that mirror the loads.
  [[gnu::always_inline]] void store(char* to, std::size_t n) const {
    if (n >= 8) {
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      const auto a = static_cast<std::uint32_t>(head), b = static_cast<std::uint32_t>(tail);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      to[0] = static_cast<char>(head);
      to[n / 2] = static_cast<char>(head >> 8);
      to[n - 1] = static_cast<char>(head >> 16);
    }
  }
};

// Reads `text`, at most kShortTextMax bytes.
[[gnu::always_inline]] inline ShortWords load_short_text(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  ShortWords w;
  if (n >= 8) {
    w.head = platform::lanes::load8(p);
    w.tail = platform::lanes::load8(p + n - 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    w.head = a;
    w.tail = b;
  } else if (n > 0) {
    // Bytes 0, n / 2 and n - 1 cover every byte of one to three.
    w.head = static_cast<unsigned char>(p[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
             static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  return w;
}

// Short texts a string holds in place, without allocating (15 bytes with
// libstdc++, 22 with libc++).
inline constexpr std::size_t kInPlaceStringMax = std::min(std::string().capacity(), kShortTextMax);

}  // namespace pdf_kolim::spans
