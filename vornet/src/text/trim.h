#pragma once
// White-space trimming for the walk's many short texts: ASCII ends are
// decided inline (runs of indentation eight bytes a step), and only a
// non-ASCII byte at an end goes to the Unicode trim, which gives the same
// answer for every text.
#include <cstddef>
#include <string_view>

#include "platform/unicode_props.h"
#include "platform/byte_lanes.h"

namespace vornet {

namespace lanes = platform::lanes;

inline bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Past the ASCII white space at b, eight bytes a step: for runs of
// indentation, which the inline loops hand over after eight bytes.
__attribute__((noinline)) inline std::size_t past_long_white_space(std::string_view text, std::size_t b) {
  while (b + 8 <= text.size() && lanes::bytes_ascii_white_space(lanes::load8(text.data() + b)) == lanes::kHigh) b += 8;
  while (b < text.size() && is_ascii_white_space(static_cast<unsigned char>(text[b]))) ++b;
  return b;
}
// Before the ASCII white space ending at e, eight bytes a step.
__attribute__((noinline)) inline std::size_t before_long_white_space(std::string_view text, std::size_t e) {
  while (e >= 8 && lanes::bytes_ascii_white_space(lanes::load8(text.data() + e - 8)) == lanes::kHigh) e -= 8;
  while (e > 0 && is_ascii_white_space(static_cast<unsigned char>(text[e - 1]))) --e;
  return e;
}

inline std::string_view trim_white_space_start(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && is_ascii_white_space(static_cast<unsigned char>(text[b])))
    if (++b == 8) {
      b = past_long_white_space(text, b);
      break;
    }
  if (b < text.size() && static_cast<unsigned char>(text[b]) >= 0x80)
    return platform::unicode::trim_white_space_start(text.substr(b));
  return text.substr(b);
}

inline std::string_view trim_white_space_end(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && is_ascii_white_space(static_cast<unsigned char>(text[e - 1])))
    if (--e + 8 == text.size()) {
      e = before_long_white_space(text, e);
      break;
    }
  if (e > 0 && static_cast<unsigned char>(text[e - 1]) >= 0x80)
    return platform::unicode::trim_white_space_end(text.substr(0, e));
  return text.substr(0, e);
}

inline std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

}  // namespace vornet
