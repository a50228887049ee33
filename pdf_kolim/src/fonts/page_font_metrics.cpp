/*
 * Answers questions about the fonts of a page by name: glyph widths, how a string splits into
 * codes, and what kind of font it is. The name is first resolved to a font record, and an unknown
 * name has a default answer instead of an error. Splitting, the word-space test and the guard
 * share one test for two-byte codes, so they agree on how long a code is.
 */
#include "fonts/page_font_metrics.h"

#include <algorithm>

#include "pdf_kolim/fonts/unicode_decode.h"

namespace pdf_kolim {
namespace {

const FontInfo* find_font(const PageFontMap& fonts, std::string_view name) {
  const auto it = fonts.find(name);
  // A name mapped to a null pointer counts as unknown. The raw pointer is borrowed from the map
  // and must not outlive its entry.
  return it != fonts.end() && it->second ? it->second.get() : nullptr;
}

}  // namespace

bool font_uses_two_byte_codes(const PageFontMap& fonts, std::string_view name) {
  const FontInfo* font = find_font(fonts, name);
  return font != nullptr && font->is_type0() && code_width_mode(font) == CodeWidthMode::TwoByte;
}

std::vector<std::pair<std::uint32_t, std::string>> split_char_codes(std::string_view bytes, bool two_byte) {
  std::vector<std::pair<std::uint32_t, std::string>> codes;
  if (two_byte) {
    codes.reserve(bytes.size() / 2);
    // A trailing odd byte is dropped, so five bytes give two codes.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto hi = static_cast<std::uint8_t>(bytes[i]), lo = static_cast<std::uint8_t>(bytes[i + 1]);
      // Bytes 01 41 give code 0x0141, stored together with the two source bytes.
      codes.emplace_back(static_cast<std::uint32_t>(hi) << 8 | lo, std::string(bytes.substr(i, 2)));
    }
  } else {
    codes.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      codes.emplace_back(static_cast<std::uint8_t>(bytes[i]), std::string(bytes.substr(i, 1)));
  }
  return codes;
}

float PageFontMetrics::glyph_width(std::string_view font, std::uint32_t code) const {
  const FontInfo* f = find_font(fonts_, font);
  if (f == nullptr) return 1000.0F;
  // Clamping, unlike a bare cast, keeps a large code from turning into a small one: 0x10020 asks
  // for 0xFFFF and not for 0x0020.
  return f->glyph_width(static_cast<std::uint16_t>(std::min<std::uint32_t>(code, 0xFFFF)));
}

std::vector<std::pair<std::uint32_t, std::string>> PageFontMetrics::char_codes(std::string_view font,
                                                                              std::string_view bytes) const {
  return split_char_codes(bytes, font_uses_two_byte_codes(fonts_, font));
}

bool PageFontMetrics::is_word_space(std::string_view font, std::uint32_t code) const {
  // PDF word spacing applies to the single-byte code 32 only, so a two-byte 0x0020 does not count.
  // An unknown font is treated as single-byte.
  return code == 32 && !font_uses_two_byte_codes(fonts_, font);
}

bool PageFontMetrics::is_simple_font(std::string_view font) const {
  const FontInfo* f = find_font(fonts_, font);
  return f != nullptr && !f->is_type0();
}

bool PageFontMetrics::is_decodable_font(std::string_view font) const {
  // An unknown name fails both tests, as does a Type0 font whose codes are not in two-byte mode.
  return is_simple_font(font) || font_uses_two_byte_codes(fonts_, font);
}

bool PageFontMetrics::two_byte_guard(std::string_view font, bool flag) const {
  // False only when the flag is set and the font uses two-byte codes.
  return !(flag && font_uses_two_byte_codes(fonts_, font));
}

}  // namespace pdf_kolim
