#pragma once
// The character map of an embedded TrueType program turned around: glyph
// id to Unicode, and, for symbol fonts, single-byte code to glyph id.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/fonts/sorted_map.h"

namespace pdf_kolim {

struct TrueTypeCmap {
  // From the chosen Unicode subtable; values are scalar values.
  SortedMap<std::uint16_t, char32_t> glyph_to_unicode;
  // Codes 0-255 through the (3,0) or (1,0) subtable.
  SortedMap<std::uint32_t, std::uint16_t> symbol_code_to_glyph;

  std::optional<std::uint32_t> glyph_for_symbol_code(std::uint16_t code) const {
    if (const std::uint16_t* glyph = symbol_code_to_glyph.find(code)) return *glyph;
    return std::nullopt;
  }
  std::optional<char32_t> unicode_for_glyph(std::uint16_t gid) const {
    if (const char32_t* cp = glyph_to_unicode.find(gid)) return *cp;
    return std::nullopt;
  }
};

// Reads the `cmap` of a TrueType or OpenType program: the best Unicode
// subtable (Windows UCS-4, then Windows BMP, then Unicode 2.0 BMP, else the
// first) turned around into glyph -> character, plus the symbol or
// Macintosh subtable's single-byte codes. Reads are bounded by the end of
// the data only; any failure gives its message and nothing partial.
std::expected<TrueTypeCmap, std::string> parse_truetype_cmap(std::string_view font);

}  // namespace pdf_kolim
