#pragma once
// The two text facts the span routines ask of every span: whether its text
// is blank, and how many characters it holds.
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::spans {

// Nothing but White_Space once trimmed (empty included).
inline bool is_blank_text(std::string_view text) { return platform::unicode::trim_white_space(text).empty(); }

// Code points of UTF-8 text (an ill-formed sequence counts as one).
inline std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) platform::utf8::next_code_point(text, pos);
  return n;
}

// The element at a position a caller derived from the same list; anything
// else is an internal fault, never a read out of bounds.
template <typename List>
decltype(auto) at_position(const List& items, std::size_t i) {
  if (i >= items.size()) throw std::logic_error("span position outside the list");
  return items[i];
}

}  // namespace pdf_kolim::spans
