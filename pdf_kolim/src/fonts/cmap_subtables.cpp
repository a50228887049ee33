/*
 * Reads the subtable formats of a font's cmap table and maps character codes to glyph indices. The
 * readers take a position just past the format field, check the arrays they need and return small
 * views that hold offsets into the font data, not copies, so that data must outlive them.
 * CmapLookup::open picks the reader by format and wraps its view in a variant, which the lookup
 * methods then visit. Inside the views glyph 0 means no mapping; only CmapLookup::glyph turns it
 * into an empty optional.
 */
#include "fonts/cmap_subtables.h"

#include <fmt/format.h>

#include "fonts/byte_cursor.h"

namespace pdf_kolim::fonts {
namespace {

std::unexpected<CmapFieldError> missing(std::string_view field, std::optional<std::size_t> index = std::nullopt) {
  return std::unexpected(CmapFieldError{field, index});
}

// Checks that `count` 16-bit elements fit from `pos`; else names the first
// element that does not.
std::optional<CmapFieldError> check_array(std::string_view data, std::size_t pos, std::size_t count,
                                          std::string_view field) {
  // A position past the end counts as nothing left, which keeps the unsigned subtraction from
  // wrapping. With 7 bytes left and 4 elements wanted, 7 / 2 = 3 fit, so the error names element
  // 3, counting from 0.
  const std::size_t left = pos < data.size() ? data.size() - pos : 0;
  if (left / 2 >= count) return std::nullopt;
  return CmapFieldError{field, left / 2};
}

}  // namespace

std::string cmap_field_message(const CmapFieldError& error) {
  if (error.index) return fmt::format("Failed to read {}[{}]: {}", error.field, *error.index, kShortRead);
  return fmt::format("Failed to read {}: {}", error.field, kShortRead);
}

// Format 0: byte encoding table.

std::expected<CmapFormat0, CmapFieldError> read_cmap_format0(std::string_view data, std::size_t pos) {
  ByteCursor cur(data, pos);
  // The declared length is read only to step over it; the bounds come from the data itself.
  if (!cur.u16()) return missing("format 0 length");
  if (!cur.u16()) return missing("format 0 language");
  if (cur.remaining() < 256) return missing("format 0 glyphIdArray");
  return CmapFormat0{data.substr(cur.pos(), 256)};
}

// Format 4: segment mapping to delta values.

std::expected<CmapFormat4, CmapFieldError> read_cmap_format4(std::string_view data, std::size_t pos) {
  ByteCursor cur(data, pos);
  if (!cur.u16()) return missing("format 4 length");
  if (!cur.u16()) return missing("format 4 language");
  auto seg_x2 = cur.u16();
  if (!seg_x2) return missing("segCountX2");
  for (std::string_view field : {"searchRange", "entrySelector", "rangeShift"}) {
    if (!cur.u16()) return missing(field);
  }
  CmapFormat4 t;
  t.data = data;
  t.seg_count = *seg_x2 / 2;
  const std::size_t n = t.seg_count;
  t.end_codes = cur.pos();
  if (auto e = check_array(data, t.end_codes, n, "endCode")) return std::unexpected(*e);
  // One unused 16-bit word sits between the end codes and the start codes, hence the extra 2
  // below. With 3 segments and end codes at 14, the start codes begin at 22, the deltas at 28, the
  // range offsets at 34 and the glyph array at 40.
  if (!read_u16(data, t.end_codes + 2 * n)) return missing("reserved pad");
  t.start_codes = t.end_codes + 2 * n + 2;
  if (auto e = check_array(data, t.start_codes, n, "startCode")) return std::unexpected(*e);
  t.id_deltas = t.start_codes + 2 * n;
  if (auto e = check_array(data, t.id_deltas, n, "idDelta")) return std::unexpected(*e);
  t.id_range_offsets = t.id_deltas + 2 * n;
  if (auto e = check_array(data, t.id_range_offsets, n, "idRangeOffset")) return std::unexpected(*e);
  t.glyph_array = t.id_range_offsets + 2 * n;
  // The checks above put glyph_array at or before the end of the data, so the subtraction cannot
  // wrap.
  t.glyph_array_words = (data.size() - t.glyph_array) / 2;
  return t;
}

std::uint16_t CmapFormat4::glyph(std::uint32_t code) const {
  if (code > 0xFFFF) return 0;
  std::size_t lo = 0, hi = seg_count;
  // Finds the first segment whose end code is not below the code, which needs end codes in
  // ascending order. With ends 0x39, 0x5A and 0xFFFF, code 0x41 lands on the second segment and is
  // mapped only if that segment starts at or below 0x41; otherwise it falls in a gap.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (end_code(mid) < code) lo = mid + 1;
    else hi = mid;
  }
  if (lo == seg_count || start_code(lo) > code) return 0;
  return segment_glyph(lo, code);
}

// Format 6: trimmed table.

std::expected<CmapFormat6, CmapFieldError> read_cmap_format6(std::string_view data, std::size_t pos) {
  ByteCursor cur(data, pos);
  if (!cur.u16()) return missing("format 6 length");
  if (!cur.u16()) return missing("format 6 language");
  auto first = cur.u16();
  if (!first) return missing("firstCode");
  auto count = cur.u16();
  if (!count) return missing("entryCount");
  CmapFormat6 t{data, *first, *count, cur.pos()};
  if (auto e = check_array(data, t.glyphs, t.entry_count, "glyphId")) return std::unexpected(*e);
  return t;
}

// Formats 12 and 13: groups of 32-bit codes.

std::expected<CmapGroups, CmapFieldError> read_cmap_groups(std::string_view data, std::size_t pos,
                                                          bool many_to_one) {
  ByteCursor cur(data, pos);
  if (!cur.u16()) return missing("reserved");
  if (!cur.u32()) return missing(many_to_one ? "format 13 length" : "format 12 length");
  if (!cur.u32()) return missing(many_to_one ? "format 13 language" : "format 12 language");
  // Only the header is read here. The groups themselves are not checked, so group() reports a
  // short read on its own, and CmapLookup::open tests the whole array.
  auto n = cur.u32();
  if (!n) return missing("numGroups");
  return CmapGroups{data, *n, cur.pos(), many_to_one};
}

std::expected<CmapGroup, CmapFieldError> CmapGroups::group(std::uint32_t k) const {
  // A group is three 32-bit fields, 12 bytes. The index is widened before the multiplication so
  // that a large group number does not wrap at 32 bits.
  ByteCursor cur(data, groups + std::size_t{k} * 12);
  CmapGroup g;
  auto s = cur.u32();
  if (!s) return missing("startCharCode");
  auto e = cur.u32();
  if (!e) return missing("endCharCode");
  auto gl = cur.u32();
  if (!gl) return missing("startGlyphId");
  g.start_char = *s;
  g.end_char = *e;
  g.start_glyph = *gl;
  return g;
}

std::uint16_t CmapGroups::glyph(std::uint32_t code) const {
  std::uint32_t lo = 0, hi = num_groups;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    auto g = group(mid);
    if (!g) return 0;
    if (g->end_char < code) lo = mid + 1;
    else hi = mid;
  }
  if (lo == num_groups) return 0;
  auto g = group(lo);
  if (!g || g->start_char > code || g->end_char < code) return 0;
  // Format 13 gives every code of a group the same glyph, while format 12 counts up from the
  // first. A format 12 group starting at code 0x20 with glyph 3 maps 0x41 to 3 + 33 = 36.
  if (many_to_one) return static_cast<std::uint16_t>(g->start_glyph);
  return static_cast<std::uint16_t>(g->start_glyph + (code - g->start_char));
}

// Format 2: high-byte mapping through a table.

std::uint16_t CmapLookup::Format2::glyph(std::uint32_t code) const {
  if (code > 0xFFFF) return 0;
  const std::uint32_t hi = code >> 8, lo = code & 0xFF;
  // The 256 two-byte keys take 512 bytes, and the 8-byte sub-headers follow them.
  const std::size_t subheaders = keys + 512;
  std::size_t sub = 0;
  if (hi == 0) {
    // A byte whose key names a sub-header is the first of two.
    if (u16_or_zero(data, keys + 2 * lo) != 0) return 0;
  } else {
    // A key is a byte offset into the sub-headers, so dividing by 8 gives the index: key 16 means
    // sub-header 2. Index 0 serves single bytes and cannot belong to a high byte.
    sub = u16_or_zero(data, keys + 2 * hi) / 8;
    if (sub == 0) return 0;
  }
  const std::size_t at = subheaders + 8 * sub;
  auto first = read_u16(data, at);
  auto count = read_u16(data, at + 2);
  auto delta = read_u16(data, at + 4);
  auto range_offset = read_u16(data, at + 6);
  if (!first || !count || !delta || !range_offset || *range_offset == 0) return 0;
  if (lo < *first || lo - *first >= *count) return 0;
  // The range offset counts from its own field at `at + 6`. With at = 1000, offset 10, first 0x40
  // and low byte 0x42, the glyph is read at 1000 + 6 + 10 + 4 = 1020.
  auto stored = read_u16(data, at + 6 + *range_offset + 2 * (lo - *first));
  if (!stored || *stored == 0) return 0;
  // The sum wraps at 16 bits, so a delta can act as a negative number: 5 + 0xFFFF gives 4.
  return static_cast<std::uint16_t>(*stored + *delta);
}

// Format 10: trimmed array of 32-bit codes.

std::uint16_t CmapLookup::Format10::glyph(std::uint32_t code) const {
  if (code < start_char || code - start_char >= num_chars) return 0;
  return u16_or_zero(data, glyphs + 2 * std::size_t{code - start_char});
}

std::optional<CmapLookup> CmapLookup::open(std::string_view data, std::size_t subtable) {
  auto format = read_u16(data, subtable);
  if (!format) return std::nullopt;
  const std::size_t pos = subtable + 2;
  switch (*format) {
    case 0:
      if (auto t = read_cmap_format0(data, pos)) return CmapLookup(*t);
      return std::nullopt;
    case 2:
      // Skips length and language, then checks just the keys; sub-headers and glyph entries are
      // checked on each lookup.
      if (!fits(data, pos + 4, 512)) return std::nullopt;
      return CmapLookup(Format2{data, pos + 4});
    case 4:
      if (auto t = read_cmap_format4(data, pos)) return CmapLookup(*t);
      return std::nullopt;
    case 6:
      if (auto t = read_cmap_format6(data, pos)) return CmapLookup(*t);
      return std::nullopt;
    case 8:
      if (!fits(data, pos, 10)) return std::nullopt;
      return CmapLookup(NoSingleCodes{});
    case 10: {
      auto start = read_u32(data, pos + 10);
      auto count = read_u32(data, pos + 14);
      // The count is widened to 64 bits before doubling, so a huge declared count fails the check
      // instead of wrapping to a small size.
      if (!start || !count || !fits(data, pos + 18, std::uint64_t{*count} * 2)) return std::nullopt;
      return CmapLookup(Format10{data, *start, *count, pos + 18});
    }
    case 12:
    case 13: {
      auto t = read_cmap_groups(data, pos, *format == 13);
      if (!t || !fits(data, t->groups, std::uint64_t{t->num_groups} * 12)) return std::nullopt;
      return CmapLookup(*t);
    }
    case 14:
      if (!fits(data, pos, 8)) return std::nullopt;
      return CmapLookup(NoSingleCodes{});
    default:
      return std::nullopt;
  }
}

std::array<std::uint16_t, 256> CmapLookup::single_byte_glyphs() const {
  std::array<std::uint16_t, 256> out{};
  std::visit(
      [&](const auto& t) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(t)>, NoSingleCodes>) {
          for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint16_t g = t.glyph(n);
            // Symbol fonts often place their characters in this private range, so byte 0x41 is
            // tried again as 0xF041.
            if (g == 0) g = t.glyph(0xF000 + n);
            out[n] = g;
          }
        }
      },
      table_);
  return out;
}

std::optional<std::uint16_t> CmapLookup::glyph(std::uint32_t code) const {
  const std::uint16_t g = std::visit(
      [&](const auto& t) -> std::uint16_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(t)>, NoSingleCodes>) return 0;
        else return t.glyph(code);
      },
      table_);
  if (g == 0) return std::nullopt;
  return g;
}

}  // namespace pdf_kolim::fonts
