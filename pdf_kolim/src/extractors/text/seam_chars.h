#pragma once
// The characters on either side of the seam between two spans, and the
// character classes the merge rules test.
#include <optional>
#include <string_view>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::seam {

// An ASCII byte at the seam is its character: no decoding.
inline std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (static_cast<unsigned char>(text.front()) < 0x80) return static_cast<char32_t>(text.front());
  std::size_t pos = 0;
  return platform::utf8::next_code_point(text, pos);
}

inline std::optional<char32_t> last_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (static_cast<unsigned char>(text.back()) < 0x80) return static_cast<char32_t>(text.back());
  std::size_t pos = platform::utf8::previous_boundary(text, text.size());
  return platform::utf8::next_code_point(text, pos);
}

inline bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

inline bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An ASCII letter, or from U+00AA on a character with Alphabetic.
inline bool is_letter(char32_t c) {
  return is_ascii_letter(c) || (c >= 0xAA && platform::unicode::is_alphabetic(c));
}

// a-z, or from U+00AA on a character with Lowercase.
inline bool is_lower(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xAA && platform::unicode::is_lowercase(c));
}

// White_Space: in ASCII tab to carriage return and the space.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return platform::unicode::is_white_space(c);
}

inline bool is_cjk_switch_char(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xAC00, 0xD7AF) ||
         in(c, 0x20000, 0x2A6DF) || in(c, 0xFF66, 0xFF9F);
}

inline std::size_t char_count(std::string_view text) {
  // One byte (a glyph's text, mostly) without the vector loop's set-up.
  if (text.size() == 1) return (static_cast<unsigned char>(text[0]) & 0xC0) != 0x80;
  return platform::utf8::lead_byte_count(text);
}

}  // namespace pdf_kolim::seam
