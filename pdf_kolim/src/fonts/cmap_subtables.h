#pragma once
// Readers of the `cmap` subtable formats. Each reader checks its fields
// against the end of the font data (never against lengths the table
// declares) and names the first field that runs past it.
#include <cstddef>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fonts/byte_cursor.h"

namespace pdf_kolim::fonts {

inline std::uint16_t u16_or_zero(std::string_view data, std::size_t pos) {
  return pos + 2 <= data.size()
             ? static_cast<std::uint16_t>((static_cast<unsigned char>(data[pos]) << 8) |
                                          static_cast<unsigned char>(data[pos + 1]))
             : 0;
}

// The first field of a subtable that a read could not fill, with the
// element's index for array fields.
struct CmapFieldError {
  std::string_view field;
  std::optional<std::size_t> index;
};
// "Failed to read {field}: failed to fill whole buffer", or with "[index]".
std::string cmap_field_message(const CmapFieldError& error);

// Every reader takes the font data and the position just after the
// subtable's 16-bit format field.

struct CmapFormat0 {
  std::string_view glyph_ids;  // 256 bytes
  std::uint16_t glyph(std::uint32_t code) const {
    return code < 256 ? static_cast<unsigned char>(glyph_ids[code]) : 0;
  }
};
std::expected<CmapFormat0, CmapFieldError> read_cmap_format0(std::string_view data, std::size_t pos);

struct CmapFormat4 {
  std::string_view data;
  std::uint16_t seg_count = 0;
  std::size_t end_codes = 0, start_codes = 0, id_deltas = 0, id_range_offsets = 0;
  // Whole 16-bit words from after idRangeOffset to the end of the data.
  std::size_t glyph_array = 0, glyph_array_words = 0;

  std::uint16_t end_code(std::size_t i) const { return u16_or_zero(data, end_codes + 2 * i); }
  std::uint16_t start_code(std::size_t i) const { return u16_or_zero(data, start_codes + 2 * i); }
  std::uint16_t id_delta(std::size_t i) const { return u16_or_zero(data, id_deltas + 2 * i); }
  std::uint16_t id_range_offset(std::size_t i) const { return u16_or_zero(data, id_range_offsets + 2 * i); }
  // The glyph segment `i` gives `code` (0 when it gives none).
  std::uint16_t segment_glyph(std::size_t i, std::uint32_t code) const {
    const std::uint16_t range_offset = id_range_offset(i);
    if (range_offset == 0) return static_cast<std::uint16_t>(code + id_delta(i));
    // The offset counts from the segment's own idRangeOffset entry.
    const std::int64_t index = std::int64_t{range_offset / 2} + (std::int64_t{code} - start_code(i)) +
                               std::int64_t(i) - std::int64_t{seg_count};
    if (index < 0 || static_cast<std::uint64_t>(index) >= glyph_array_words) return 0;
    const std::uint16_t stored = u16_or_zero(data, glyph_array + 2 * static_cast<std::size_t>(index));
    if (stored == 0) return 0;
    return static_cast<std::uint16_t>(stored + id_delta(i));
  }
  // Looks `code` up by binary search over the end codes.
  std::uint16_t glyph(std::uint32_t code) const;
};
std::expected<CmapFormat4, CmapFieldError> read_cmap_format4(std::string_view data, std::size_t pos);

struct CmapFormat6 {
  std::string_view data;
  std::uint16_t first_code = 0, entry_count = 0;
  std::size_t glyphs = 0;
  std::uint16_t entry(std::size_t j) const { return u16_or_zero(data, glyphs + 2 * j); }
  std::uint16_t glyph(std::uint32_t code) const {
    if (code < first_code || code - first_code >= entry_count) return 0;
    return entry(code - first_code);
  }
};
std::expected<CmapFormat6, CmapFieldError> read_cmap_format6(std::string_view data, std::size_t pos);

struct CmapGroup {
  std::uint32_t start_char = 0, end_char = 0, start_glyph = 0;
};
// Formats 12 (segmented coverage) and 13 (many-to-one ranges).
struct CmapGroups {
  std::string_view data;
  std::uint32_t num_groups = 0;
  std::size_t groups = 0;
  bool many_to_one = false;
  // Group `k`, read field by field.
  std::expected<CmapGroup, CmapFieldError> group(std::uint32_t k) const;
  // Binary search over groups sorted by start code (all inside the data).
  std::uint16_t glyph(std::uint32_t code) const;
};
// The header of format 12 (`many_to_one` false) or 13.
std::expected<CmapGroups, CmapFieldError> read_cmap_groups(std::string_view data, std::size_t pos,
                                                          bool many_to_one);

// Any subtable a font's glyph lookup can be asked: the formats above plus
// 2 (high-byte mapping) and 10 (trimmed array); 8 and 14 are readable but
// map no single code.
class CmapLookup {
 public:
  // Nothing when the subtable's format is unknown or its structure does
  // not fit inside the data.
  static std::optional<CmapLookup> open(std::string_view data, std::size_t subtable);
  // The glyph of `code`; nothing for glyph 0.
  std::optional<std::uint16_t> glyph(std::uint32_t code) const;
  // The glyphs of codes 0-255, each through 0xF000 + code when the code
  // itself has none; 0 for none.
  std::array<std::uint16_t, 256> single_byte_glyphs() const;

 private:
  struct Format2 {
    std::string_view data;
    std::size_t keys = 0;
    std::uint16_t glyph(std::uint32_t code) const;
  };
  struct Format10 {
    std::string_view data;
    std::uint32_t start_char = 0, num_chars = 0;
    std::size_t glyphs = 0;
    std::uint16_t glyph(std::uint32_t code) const;
  };
  struct NoSingleCodes {};
  using Table = std::variant<CmapFormat0, Format2, CmapFormat4, CmapFormat6, Format10, CmapGroups, NoSingleCodes>;
  explicit CmapLookup(Table table) : table_(std::move(table)) {}
  Table table_;
};

}  // namespace pdf_kolim::fonts
