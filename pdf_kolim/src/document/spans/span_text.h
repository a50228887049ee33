#pragma once
// The two text facts the span routines ask of every span: whether its text
// is blank, and how many characters it holds.
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::spans {

inline bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// Nothing but White_Space once trimmed (empty included). Any ASCII byte
// that is not white space settles it without decoding.
inline bool is_blank_text(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && !is_ascii_white_space(b)) return false;
  }
  return platform::unicode::trim_white_space(text).empty();
}

// Code points of UTF-8 text (an ill-formed sequence counts as one).
inline std::size_t char_count(std::string_view text) { return platform::utf8::code_point_count(text); }

// The element at a position a caller derived from the same list; anything
// else is an internal fault, never a read out of bounds.
template <typename List>
decltype(auto) at_position(const List& items, std::size_t i) {
  if (i >= items.size()) throw std::logic_error("span position outside the list");
  return items[i];
}

}  // namespace pdf_kolim::spans
