/*
 * Answers lookups in generated constant tables: CFF standard strings in both directions, glyph
 * names by index or code, and widths of the standard faces. An index is checked against the table
 * size or is an 8-bit code, and a missing entry comes back as nullopt instead of an empty name.
 * Widths are stored by StandardEncoding code, so a lookup by glyph name first finds the name's
 * code in that encoding.
 */
#include "pdf_kolim/fonts/font_tables.h"

#include <algorithm>

namespace pdf_kolim {
namespace {

struct CffStringSid {
  std::string_view name;
  std::uint16_t sid;
};

#include "fonts/generated/cff_standard_strings.inc"
#include "fonts/generated/encoding_names.inc"
#include "fonts/generated/mac_glyph_names.inc"
#include "fonts/generated/standard_widths.inc"

std::optional<std::string_view> named(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string_view> cff_standard_string(std::uint16_t sid) {
  if (sid >= kCffStandardStringCount) return std::nullopt;
  return kCffStandardStrings[sid];
}

std::optional<std::uint16_t> cff_standard_sid(std::string_view name) {
  // lower_bound needs kCffStringsByName sorted by name. It yields the first entry not less than
  // the name, so equality still has to be tested.
  const auto* it = std::ranges::lower_bound(kCffStringsByName, name, {}, &CffStringSid::name);
  if (it != std::end(kCffStringsByName) && it->name == name) return it->sid;
  return std::nullopt;
}

std::optional<std::string_view> mac_glyph_name(std::uint16_t index) {
  if (index >= kMacGlyphNameCount) return std::nullopt;
  return kMacGlyphNames[index];
}

std::optional<std::string_view> standard_encoding_glyph_name(std::uint8_t code) {
  return named(kStandardEncodingNames[code]);
}

std::optional<std::string_view> mac_roman_glyph_name(std::uint8_t code) { return named(kMacRomanNames[code]); }

std::optional<std::uint16_t> standard_face_width(StandardFace face, std::uint8_t standard_code) {
  const std::uint16_t w = kStandardFaceWidths[static_cast<int>(face)][standard_code];
  // A zero width means "missing" only when the code has no name either; a named glyph of width 0
  // still returns 0.
  if (w == 0 && kStandardEncodingNames[standard_code].empty()) return std::nullopt;
  return w;
}

std::optional<std::uint16_t> standard_face_glyph_width(StandardFace face, std::string_view glyph_name) {
  if (glyph_name.empty()) return std::nullopt;
  // Linear scan in which the first matching code wins. A glyph that StandardEncoding does not
  // place has no width here.
  for (int code = 0; code < 256; ++code) {
    if (kStandardEncodingNames[code] == glyph_name) return standard_face_width(face, static_cast<std::uint8_t>(code));
  }
  return std::nullopt;
}

}  // namespace pdf_kolim
