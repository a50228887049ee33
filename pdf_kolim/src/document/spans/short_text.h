#pragma once
// Texts of at most 16 bytes, most span texts, copied with a few fixed-size
// loads and stores (overlapping, never past either end) instead of a
// library call; the words read stay in registers for a test of the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_lanes.h"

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

// Writes the `n` bytes `load_short_text` read to `d`.
[[gnu::always_inline]] inline void store_short_text(char* d, std::size_t n, ShortWords w) {
  if (n >= 8) {
    std::memcpy(d + n - 8, &w.tail, 8);
    std::memcpy(d, &w.head, 8);
  } else if (n >= 4) {
    const auto a = static_cast<std::uint32_t>(w.head), b = static_cast<std::uint32_t>(w.tail);
    std::memcpy(d + n - 4, &b, 4);
    std::memcpy(d, &a, 4);
  } else if (n > 0) {
    d[n - 1] = static_cast<char>(w.head >> 16);
    d[n / 2] = static_cast<char>(w.head >> 8);
    d[0] = static_cast<char>(w.head);
  }
}

// Bytes a string holds in place, without allocating.
inline constexpr std::size_t kInPlaceStringMax = std::string().capacity();
static_assert(kInPlaceStringMax <= kShortTextMax);

// The `n` bytes held in `w`, at most kInPlaceStringMax, as a string. Out
// of line, so that callers reach it by a jump, and flattened, so that the
// string's set-up is inlined; with the size bounded (and clamped, never
// trusted) no allocating path is left in it.
[[gnu::flatten, gnu::noinline]] inline std::string short_text_string(std::size_t n, ShortWords w) {
  n = std::min(n, kInPlaceStringMax);
  std::string out;
  // The size asked for is returned, never the operation's second argument:
  // g++ 12's library passes the grown capacity there when it reallocates.
  out.resize_and_overwrite(n, [n, w](char* d, std::size_t) {
    store_short_text(d, n, w);
    return n;
  });
  return out;
}

}  // namespace pdf_kolim::spans
