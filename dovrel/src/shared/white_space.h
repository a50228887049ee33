#pragma once
// Unicode White_Space tests and splitting, for the readers' text helpers.
#include <string_view>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace dovrel {

inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  // Beyond ASCII, white space lies only at these few places; the property
  // table is asked about them alone, since letters are far more common.
  if (c != 0x85 && c != 0xA0 && c != 0x1680 && (c < 0x2000 || c > 0x205F) && c != 0x3000) return false;
  return platform::unicode::is_white_space(c);
}

// Calls `f` with every maximal run of non-white-space characters of the
// UTF-8 text, in order.
template <typename F>
void for_each_white_space_piece(std::string_view text, F&& f) {
  std::size_t pos = 0, start = 0;
  bool in_piece = false;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (is_white_space(platform::utf8::next_code_point(text, pos))) {
      if (in_piece) f(text.substr(start, at - start));
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      start = at;
    }
  }
  if (in_piece) f(text.substr(start));
}

}  // namespace dovrel
