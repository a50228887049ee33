#pragma once

// Where two pieces of table or page text meet: CJK text, and the signs that
// sit against it, join without a space.

namespace pdf_kolim {

inline bool is_seam_cjk_char(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x2A6DF);
}

inline bool is_seam_symbol(char32_t c) {
  switch (c) {
    case 0x00B1: case 0x00B5: case 0x00D7: case 0x00F7: case 0x03BC: case 0x2248: case 0x2260: case 0x2264:
    case 0x2265: case 0xFF0B: case 0xFF0D: case 0xFF1A: case 0xFF1B: case 0xFF1C: case 0xFF1D: case 0xFF1E:
      return true;
    default:
      return false;
  }
}

// True when `last` (end of the earlier text) and `first` (start of the later
// one) join with no space between them.
inline bool joins_at_cjk_seam(char32_t last, char32_t first) {
  if (is_seam_cjk_char(last)) return is_seam_cjk_char(first) || is_seam_symbol(first);
  return is_seam_symbol(last) && is_seam_cjk_char(first);
}

}  // namespace pdf_kolim
