#pragma once
// Rewrites of TrueType/OpenType programs for the Office export: a single
// Windows Unicode BMP cmap built from a character map, and hmtx rebuilt
// from widths. Both rebuild the whole file (tables sorted by tag, 4-byte
// aligned, head's checkSumAdjustment set) and copy every other table as
// it is. Both are total: none means "keep the font as it was".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pdf_kolim {

// The sum modulo 2^32 of the big-endian 32-bit words, a final partial
// word padded with zero bytes.
std::uint32_t sfnt_checksum(std::string_view bytes);

// Replaces (or adds) `cmap` with one (3,1) format 4 subtable of the
// characters up to U+FFFF. None for an empty map, no BMP character, or a
// font that is not a 0x00010000 / 'OTTO' file with a whole directory.
std::optional<std::string> inject_unicode_cmap(std::string_view font,
                                               const std::unordered_map<std::uint32_t, std::uint16_t>& char_to_glyph);

// Replaces (or adds) `hmtx` with one long metric per glyph (widths in
// 1/1000 em, 500 for glyphs the map lacks, left side bearings 0) and sets
// hhea numberOfHMetrics. None without usable maxp, head or hhea.
std::optional<std::string> inject_glyph_widths(std::string_view font,
                                               const std::unordered_map<std::uint16_t, std::uint16_t>& glyph_widths);

}  // namespace pdf_kolim
