/*
 * Parses a TrueType or OpenType program into the metrics, character map and descriptor values
 * needed to embed it. FreeType opens the bytes, supplies the name records and answers character
 * lookups, while the metrics are read straight from the raw head, hhea, hmtx, OS/2 and post
 * tables. Lengths are scaled to 1000 units per em, whatever the font's own unit. The head table
 * must be read first, because its units per em divides the later values, and the character map
 * must exist before the widths, which are gathered only for the glyphs it names.
 */
#include "pdf_kolim/fonts/embedded_font.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "fonts/byte_cursor.h"
#include "fonts/freetype_face.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/log.h"
#include "platform/utf8.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

namespace pdf_kolim {
namespace {

using fonts::read_u16;
using fonts::read_u32;
using fonts::tag;

constexpr std::string_view kTarget = "pdf_kolim::fonts::embedded_font";

// Reinterprets the 16 bits as signed, so 0xFFFF reads as -1. A failed read_u16 is passed on as
// none.
std::optional<std::int16_t> read_i16(std::string_view data, std::size_t pos) {
  auto v = read_u16(data, pos);
  if (!v) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

// value * 1000 / unitsPerEm, truncated toward zero.
std::int32_t scale(std::int32_t value, std::uint16_t upem) { return value * 1000 / std::int32_t{upem}; }

// UTF-16BE text; none for an odd length or an unpaired surrogate.
std::optional<std::string> decode_utf16be(const FT_Byte* bytes, FT_UInt length) {
  if (length % 2 != 0) return std::nullopt;
  std::string out;
  for (FT_UInt i = 0; i < length; i += 2) {
    char32_t u = (char32_t{bytes[i]} << 8) | bytes[i + 1];
    // A low surrogate met here has no high one before it, since valid pairs are consumed together
    // below.
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= length) return std::nullopt;
      const char32_t lo = (char32_t{bytes[i + 2]} << 8) | bytes[i + 3];
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of two after this skips
      // the low half, on top of the loop's own step.
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    }
    platform::utf8::append_code_point(out, u);
  }
  return out;
}

// The first name record with ID 6, when it is a Unicode one.
std::string postscript_name(FT_Face face) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    // A nonzero FreeType result means the record could not be read, and the search moves on to the
    // next one.
    if (FT_Get_Sfnt_Name(face, i, &name) || name.name_id != TT_NAME_ID_PS_NAME) continue;
    const bool unicode = name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                         (name.platform_id == TT_PLATFORM_MICROSOFT &&
                          (name.encoding_id == TT_MS_ID_SYMBOL_CS || name.encoding_id == TT_MS_ID_UNICODE_CS));
    // The first record with this ID settles the answer, so a non-Unicode one ends the search.
    if (!unicode) return "Unknown";
    return decode_utf16be(name.string, name.string_len).value_or("Unknown");
  }
  return "Unknown";
}

// Accepts charmaps whose codes are Unicode values. Format 14 is excluded because it holds
// variation sequences, not plain characters. The Microsoft UCS-4 encoding counts only with the
// 32-bit formats 12 and 13.
bool is_unicode_charmap(FT_CharMap charmap) {
  const long format = FT_Get_CMap_Format(charmap);
  // Charmaps FreeType makes up from glyph names have no format.
  if (format < 0 || format == 8 || format == 14) return false;
  if (charmap->platform_id == TT_PLATFORM_APPLE_UNICODE) return true;
  if (charmap->platform_id != TT_PLATFORM_MICROSOFT) return false;
  if (charmap->encoding_id == TT_MS_ID_UNICODE_CS) return true;
  return charmap->encoding_id == TT_MS_ID_UCS_4 && (format == 12 || format == 13);
}

// Every character of the two ranges, from the first Unicode subtable (in
// table order) that gives it a glyph.
std::unordered_map<std::uint32_t, std::uint16_t> character_map(FT_Face face) {
  std::vector<std::uint32_t> chars;
  // The second range, U+1F000 to U+1FAFF, holds 0xB00 characters. The first loses its surrogates,
  // so the reservation is slightly generous.
  chars.reserve(0x10000 + 0xB00);
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) chars.push_back(c);
  }
  for (std::uint32_t c = 0x1F000; c <= 0x1FAFF; ++c) chars.push_back(c);
  // Glyph 0 means "not found", both in this array and in FreeType's answer, so characters that
  // stay at 0 are left out of the result.
  std::vector<std::uint16_t> glyphs(chars.size(), 0);
  std::uint64_t lookups = 0;
  bool stopped = false;
  for (int i = 0; i < face->num_charmaps && !stopped; ++i) {
    FT_CharMap charmap = face->charmaps[i];
    // FT_Get_Char_Index asks the face's active charmap, so each subtable has to be selected before
    // its lookups. One that cannot be selected is passed over.
    if (!is_unicode_charmap(charmap) || FT_Set_Charmap(face, charmap)) continue;
    for (std::size_t k = 0; k < chars.size(); ++k) {
      if (glyphs[k] != 0) continue;
      // The budget is shared by all subtables, not renewed for each. Glyphs found before it runs
      // out are kept.
      if (++lookups > limits::kMaxEmbedCmapLookups) {
        LOG_WARN(kTarget, "Font cmap walk stopped after {} lookups (kMaxEmbedCmapLookups); later subtables ignored",
                 limits::kMaxEmbedCmapLookups);
        stopped = true;
        break;
      }
      glyphs[k] = static_cast<std::uint16_t>(FT_Get_Char_Index(face, chars[k]));
    }
  }
  std::unordered_map<std::uint32_t, std::uint16_t> out;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (glyphs[k] != 0) out.emplace(chars[k], glyphs[k]);
  }
  return out;
}

// A view over the OS/2 bytes, which must outlive it. The selection flags occupy bytes 62 and 63,
// hence the size test of 64.
struct Os2 {
  std::string_view t;
  std::uint16_t version() const { return read_u16(t, 0).value_or(0); }
  bool has_selection() const { return t.size() >= 64; }
  std::uint16_t selection() const { return read_u16(t, 62).value_or(0); }
};

// Picks the vertical metric in font units. Version 4 tables with selection bit 0x80 set demand the
// typographic values, which are then taken even if zero. Otherwise the hhea value wins unless it
// is zero, followed by the typographic value and then the Windows one. The Windows descent is
// stored as a positive distance, so 420 becomes -420.
std::int32_t ascender_units(std::string_view hhea, const std::optional<Os2>& os2, bool descender) {
  const std::size_t typo_at = descender ? 70 : 68;
  if (os2 && os2->version() >= 4 && os2->has_selection() && (os2->selection() & 0x80)) {
    return read_i16(os2->t, typo_at).value_or(0);
  }
  std::int32_t v = read_i16(hhea, descender ? 6 : 4).value_or(0);
  if (v != 0 || !os2) return v;
  v = read_i16(os2->t, typo_at).value_or(0);
  if (v != 0) return v;
  auto win = read_u16(os2->t, descender ? 76 : 74);
  if (!win) return 0;
  return descender ? -std::int32_t{*win} : std::int32_t{*win};
}

}  // namespace

// Fails only when the face cannot be opened, the head table is missing or short, or the units per
// em are out of range. Other absent tables fall back to defaults.
std::expected<EmbeddedFont, std::string> parse_truetype_font(std::optional<std::string> name, std::string bytes) {
  EmbeddedFont font;
  // The shared buffer never moves, so FreeType may read it in place.
  font.font_data = platform::SharedBytes(std::move(bytes));
  auto failed = [](std::string_view why) { return std::unexpected(fmt::format("Failed to parse font: {}", why)); };
  auto opened = fonts::FreeTypeFace::open(font.font_data.view(), 0);
  if (!opened) return failed(opened.error());
  FT_Face face = opened->face();

  auto head = opened->table(tag("head"));
  if (!head) return failed("no head table");
  // This length covers the reads at 18 and at 36 to 43, which are dereferenced without a check.
  if (head->size() < 54) return failed("head table too short");
  const std::uint16_t upem = *read_u16(*head, 18);
  // The lower bound also keeps zero out of the divisions by upem.
  if (upem < 16 || upem > 16384) return failed(fmt::format("units per em {} outside 16..16384", upem));
  font.units_per_em = upem;

  font.name = name ? std::move(*name) : postscript_name(face);
  font.char_to_glyph = character_map(face);

  // Widths of the used glyphs from hmtx; glyphs past the last long metric
  // take its advance.
  const std::string hhea = opened->table(tag("hhea")).value_or("");
  // An absent table becomes an empty string, whose reads then yield the zero defaults.
  const std::string hmtx = opened->table(tag("hmtx")).value_or("");
  const std::optional<std::string> maxp = opened->table(tag("maxp"));
  const std::uint32_t num_glyphs =
      maxp ? read_u16(*maxp, 4).value_or(0) : static_cast<std::uint32_t>(std::max<FT_Long>(face->num_glyphs, 0));
  const std::uint16_t long_metrics = read_u16(hhea, 34).value_or(0);
  for (const auto& [ch, glyph] : font.char_to_glyph) {
    // Several characters can share a glyph, whose width is needed once.
    if (font.glyph_widths.contains(glyph)) continue;
    // Kept for glyph ids at or beyond the font's glyph count.
    std::uint16_t width = 500;
    if (glyph < num_glyphs) {
      std::uint32_t advance = 0;
      // A long metric takes four bytes, advance first. With 3 long metrics, glyph 700 uses entry 2
      // at offset 8.
      if (long_metrics > 0) advance = read_u16(hmtx, 4 * std::size_t{std::min(glyph, std::uint16_t(long_metrics - 1))}).value_or(0);
      // Under 1,000 units per em a large advance would wrap; it saturates.
      width = static_cast<std::uint16_t>(std::min<std::uint32_t>(advance * 1000 / upem, 65535));
    }
    font.glyph_widths.emplace(glyph, width);
  }

  const std::optional<std::string> os2_bytes = opened->table(tag("OS/2"));
  std::optional<Os2> os2;
  // os2 points into os2_bytes, so that string has to stay alive until the last use below.
  if (os2_bytes) os2 = Os2{*os2_bytes};
  const std::int32_t ascender = ascender_units(hhea, os2, false);
  const std::int32_t descender = ascender_units(hhea, os2, true);
  std::int32_t cap_height = ascender;
  std::int32_t x_height = std::clamp(ascender / 2, -32768, 32767);
  if (os2 && os2->version() >= 2) {
    if (os2->t.size() >= 90) cap_height = *read_i16(os2->t, 88);
    if (os2->t.size() >= 88) x_height = *read_i16(os2->t, 86);
  }
  // At 2048 units per em, an ascender of 1900 becomes 927 and a descender of -483 becomes -235.
  font.ascender = scale(ascender, upem);
  font.descender = scale(descender, upem);
  font.cap_height = scale(cap_height, upem);
  font.x_height = scale(x_height, upem);
  for (std::size_t i = 0; i < 4; ++i) font.bbox[i] = scale(*read_i16(*head, 36 + 2 * i), upem);

  const std::optional<std::string> post = opened->table(tag("post"));
  bool fixed_pitch = false;
  if (post) {
    // The angle is a signed 16.16 fixed-point number: 0xFFF40000 is -786432, which divided by
    // 65536 gives -12 degrees.
    if (auto angle = read_u32(*post, 4)) font.italic_angle = static_cast<float>(static_cast<std::int32_t>(*angle) / 65536.0);
    fixed_pitch = read_u32(*post, 12).value_or(0) != 0;
  }
  const bool os2_style = os2 && os2->has_selection();
  const bool italic = (os2_style && (os2->selection() & 0x01)) || (post && font.italic_angle != 0.0f);
  const bool bold = os2_style && (os2->selection() & 0x20);
  // PDF descriptor flags: 32 marks a nonsymbolic font, 1 fixed pitch and 64 italic, so an italic
  // monospaced font gets 97.
  font.descriptor_flags = 32 + (fixed_pitch ? 1 : 0) + (italic ? 64 : 0);
  // The stem width is estimated from the bold selection bit alone, not measured from outlines.
  font.stem_v_guess = bold ? 140 : 80;
  return font;
}

}  // namespace pdf_kolim
