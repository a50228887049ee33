#pragma once
// White-space trimming of cell texts with a shortcut for the usual case:
// a text that starts and ends with a visible ASCII character (most cells)
// has nothing to trim, and no library call is made for it.
#include <string_view>

#include "platform/unicode_props.h"

namespace pdf_kolim {

inline bool is_visible_ascii(unsigned char b) { return b > 0x20 && b < 0x80; }

// platform::unicode::trim_white_space(text).
inline std::string_view trim_cell_text(std::string_view text) {
  if (!text.empty() && is_visible_ascii(static_cast<unsigned char>(text.front())) &&
      is_visible_ascii(static_cast<unsigned char>(text.back())))
    return text;
  return platform::unicode::trim_white_space(text);
}

// platform::unicode::trim_white_space_end(text): trailing ASCII spaces are
// dropped in place, and only another end is handed to the library.
inline std::string_view trim_cell_text_end(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || is_visible_ascii(static_cast<unsigned char>(text.back()))) return text;
  return platform::unicode::trim_white_space_end(text);
}

}  // namespace pdf_kolim
