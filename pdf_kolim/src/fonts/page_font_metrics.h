#pragma once
// Font measurements by resource name over a page's font map, for the
// passes that rewrite text-showing operators: advance widths, the codes of
// a string, and which fonts can be decoded code by code.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_kolim/extractors/span_merging.h"

namespace pdf_kolim {

// The font is in the map, is a Type0 font and splits strings into
// two-byte codes.
bool font_uses_two_byte_codes(const PageFontMap& fonts, std::string_view name);

// Character codes of `bytes` with their raw bytes: big-endian pairs over
// the even-length prefix, or one code per byte.
std::vector<std::pair<std::uint32_t, std::string>> split_char_codes(std::string_view bytes, bool two_byte);

class PageFontMetrics {
 public:
  explicit PageFontMetrics(const PageFontMap& fonts) : fonts_(fonts) {}

  // Advance width in thousandths of text space for the code (capped at
  // 0xFFFF); 1000 for a font not in the map.
  float glyph_width(std::string_view font, std::uint32_t code) const;
  std::vector<std::pair<std::uint32_t, std::string>> char_codes(std::string_view font, std::string_view bytes) const;
  // Word spacing applies to the single-byte code 32 only.
  bool is_word_space(std::string_view font, std::uint32_t code) const;
  // In the map and not Type0.
  bool is_simple_font(std::string_view font) const;
  bool is_decodable_font(std::string_view font) const;
  // False only for a two-byte font when `flag` is set.
  bool two_byte_guard(std::string_view font, bool flag) const;

 private:
  const PageFontMap& fonts_;
};

}  // namespace pdf_kolim
