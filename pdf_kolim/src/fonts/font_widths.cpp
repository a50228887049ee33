// Advance widths of codes: /W and /DW of Type0 fonts, /Widths of simple
// fonts, the standard-14 metrics, and the 256-entry table of simple fonts.
#include <array>

#include "pdf_kolim/fonts/font_classification.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/fonts/font_tables.h"

namespace pdf_kolim {
namespace {

// Picks the metrics table for a classified font. For Times, bold_italic is tested first, so it
// wins over the single flags. Helvetica distinguishes only bold, so its slanted styles share the
// upright widths. A class that is neither gives nullopt, which is why the caller deals with
// Courier beforehand.
std::optional<StandardFace> face_of(const StandardFontClass& c) {
  if (c.times) {
    if (c.bold_italic) return StandardFace::TimesBoldItalic;
    if (c.bold) return StandardFace::TimesBold;
    if (c.italic) return StandardFace::TimesItalic;
    return StandardFace::TimesRoman;
  }
  if (c.helvetica) return c.bold ? StandardFace::HelveticaBold : StandardFace::Helvetica;
  return std::nullopt;
}

// Punctuation outside 32-126 that WinAnsiEncoding and StandardEncoding place
// at codes of their own.
std::optional<std::string_view> encoding_punctuation(const FontEncoding& encoding, std::uint16_t code) {
  // Another alternative of the encoding variant gets no punctuation mapping; the caller then goes
  // on to the 32-126 range.
  const auto* standard = std::get_if<font_encoding::Standard>(&encoding);
  if (!standard) return std::nullopt;
  if (standard->name == "WinAnsiEncoding") {
    switch (code) {
      case 133: return "ellipsis";
      case 145: return "quoteleft";
      case 146: return "quoteright";
      case 147: return "quotedblleft";
      case 148: return "quotedblright";
      case 149: return "bullet";
      case 150: return "endash";
      case 151: return "emdash";
      default: return std::nullopt;
    }
  }
  if (standard->name == "StandardEncoding") {
    switch (code) {
      case 170: return "quotedblleft";
      case 177: return "endash";
      case 183: return "bullet";
      case 186: return "quotedblright";
      case 188: return "ellipsis";
      case 208: return "emdash";
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Fills the table with default_width and then overlays one source: the standard metrics when there
// is no /Widths, otherwise the /Widths entries. /Widths without first_char leaves all 256 entries
// at the default.
std::array<float, 256> build_simple_width_table(const FontInfo& font) {
  std::array<float, 256> table;
  table.fill(font.default_width);
  if (!font.widths) {
    for (std::uint16_t code = 0; code < 256; ++code) {
      if (auto w = font.standard_glyph_width(code)) table[code] = *w;
    }
  } else if (font.first_char) {
    const std::vector<float>& widths = *font.widths;
    for (std::size_t k = 0; k < widths.size(); ++k) {
      // The sum is taken in 64 bits so that it is compared with 255 before it can be narrowed.
      // With first_char 250 and ten widths, codes 250 to 255 are set and the loop ends at k = 6.
      const std::uint64_t code = std::uint64_t{*font.first_char} + k;
      if (code > 255) break;
      table[code] = widths[k];
    }
  }
  return table;
}

}  // namespace

// Gives way to /Widths: a code covered there returns nullopt even if the font is a standard one.
std::optional<float> FontInfo::standard_glyph_width(std::uint16_t code) const {
  if (widths_cover(code)) return std::nullopt;
  const auto cls = classify_standard_font(*this);
  if (!cls) return std::nullopt;
  // Courier is monospaced, so the code is not looked at and no table is needed.
  if (cls->courier) return 600.0f;
  const auto face = face_of(*cls);
  if (!face) return std::nullopt;
  // Goes through the glyph name because the width table is indexed by StandardEncoding codes.
  // WinAnsi code 149 becomes "bullet", whose width is then found at 183.
  if (auto glyph = encoding_punctuation(encoding, code)) {
    if (auto w = standard_face_glyph_width(*face, *glyph)) return static_cast<float>(*w);
  }
  // In this range the code itself serves as the StandardEncoding index, whatever encoding the font
  // declares.
  if (code >= 32 && code <= 126) {
    if (auto w = standard_face_width(*face, static_cast<std::uint8_t>(code))) return static_cast<float>(*w);
  }
  return std::nullopt;
}

// The first source that answers wins: for Type0 the /W entry and then an explicit /DW, after that
// /Widths, the standard metrics and default_width. A Type0 font without an explicit /DW also goes
// on to these later sources.
float FontInfo::glyph_width(std::uint16_t code) const {
  if (is_type0()) {
    if (cid_widths) {
      if (auto it = cid_widths->find(code); it != cid_widths->end()) return it->second;
    }
    if (has_explicit_dw) return cid_default_width;
  }
  // Relies on widths_cover to ensure that widths and first_char are set and that the index is in
  // range; nothing is checked again here.
  if (widths_cover(code)) return (*widths)[code - *first_char];
  if (auto w = standard_glyph_width(code)) return *w;
  return default_width;
}

float FontInfo::space_width() const {
  if (!is_type0()) {
    const float w = glyph_width(32);
    // A width under 50 is taken as unusable for a space and replaced by 250; a width of exactly 50
    // is kept.
    return w < 50.0f ? 250.0f : w;
  }
  // Under an Identity encoding code 32 is simply CID 32, which need not be a space, so its /W
  // entry is not consulted.
  if (std::holds_alternative<font_encoding::Identity>(encoding)) return 250.0f;
  if (cid_widths) {
    if (auto it = cid_widths->find(32); it != cid_widths->end() && it->second >= 50.0f) return it->second;
  }
  return 250.0f;
}

const std::array<float, 256>& FontInfo::simple_widths() const {
  return *simple_width_table.get_or_init(
      [&] { return std::make_shared<const std::array<float, 256>>(build_simple_width_table(*this)); });
}

}  // namespace pdf_kolim
