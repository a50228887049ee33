#pragma once
// A caller's TrueType or OpenType font prepared for writing text into a
// new PDF: its name, the glyph of each character, the widths of those
// glyphs in 1/1000 em, the font-descriptor metrics and flags, and the font
// bytes for embedding. The writer later records what text uses.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/shared_bytes.h"

namespace pdf_kolim {

struct EmbeddedFont {
  // The caller's name, else the PostScript name, else "Unknown".
  std::string name;
  // Set by the writer: subset tag + "+" + name, and the tag itself.
  std::optional<std::string> subset_base_name;
  std::optional<std::string> subset_tag;
  // Filled by the writer with the characters and glyphs text uses.
  std::unordered_map<std::uint32_t, std::uint16_t> used_chars;
  std::set<std::uint16_t> used_glyphs;
  platform::SharedBytes font_data;
  // U+0000-U+FFFF and U+1F000-U+1FAFF through the font's Unicode subtables.
  std::unordered_map<std::uint32_t, std::uint16_t> char_to_glyph;
  // Advance widths in 1/1000 em of the glyphs char_to_glyph uses.
  std::unordered_map<std::uint16_t, std::uint16_t> glyph_widths;
  // xMin, yMin, xMax, yMax; these and the four metrics in 1/1000 em.
  std::array<std::int32_t, 4> bbox{};
  std::int32_t ascender = 0;
  std::int32_t descender = 0;
  std::int32_t cap_height = 0;
  std::int32_t x_height = 0;
  // 32 (Nonsymbolic), + 1 FixedPitch, + 64 Italic.
  std::uint32_t descriptor_flags = 32;
  float italic_angle = 0.0f;
  std::int16_t stem_v_guess = 80;
  std::uint16_t units_per_em = 1000;
};

// Opens face 0 of the bytes (a collection gives its first font; the
// record keeps the whole file). Fails only when the font cannot be read:
// "Failed to parse font: {reason}".
std::expected<EmbeddedFont, std::string> parse_truetype_font(std::optional<std::string> name, std::string bytes);

}  // namespace pdf_kolim
