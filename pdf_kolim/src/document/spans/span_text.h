#pragma once
// The text facts the span routines ask of every span: whether its text is
// blank, how many characters it holds, and whether it is all ASCII.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/byte_lanes.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::spans {

using platform::unicode::is_ascii_white_space;

// Nothing but White_Space once trimmed (empty included). Any ASCII byte
// that is not white space settles it without decoding.
inline bool is_blank_text(std::string_view text) {
  // Most texts start with a printable ASCII character that is not a space.
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (first > 0x20 && first < 0x7F) return false;
  }
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && !is_ascii_white_space(b)) return false;
  }
  return platform::unicode::trim_white_space(text).empty();
}

// No byte of 0x80 or above. The high bits are gathered a word (or two
// overlapping halves) at a time: span texts are short, and most are ASCII;
// one of at most 16 bytes takes two loads, one under four bytes three
// (bytes 0, n / 2 and n - 1 cover every byte of one to three).
inline bool is_ascii_text(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t bits = 0;
  if (n > 16) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) bits |= platform::lanes::load8(p + i);
    bits |= platform::lanes::load8(p + n - 8);
  } else if (n >= 8) {
    bits = platform::lanes::load8(p) | platform::lanes::load8(p + n - 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    bits = a | b;
  } else if (n > 0) {
    bits = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) |
           static_cast<unsigned char>(p[n - 1]);
  }
  return (bits & platform::lanes::kHigh) == 0;
}

// Code points of UTF-8 text (an ill-formed sequence counts as one).
inline std::size_t char_count(std::string_view text) { return platform::utf8::code_point_count(text); }

// Out of line and cold, so that the check below stays two instructions in
// every loop that reads through it.
[[noreturn, gnu::cold, gnu::noinline]] inline void throw_position_outside_list() {
  throw std::logic_error("span position outside the list");
}

// The element at a position a caller derived from the same list; anything
// else is an internal fault, never a read out of bounds.
template <typename List>
[[gnu::always_inline]] inline decltype(auto) at_position(const List& items, std::size_t i) {
  if (i >= items.size()) [[unlikely]] throw_position_outside_list();
  return items[i];
}

}  // namespace pdf_kolim::spans
