#pragma once
// Constant name and metric tables that font programs refer to: the CFF
// standard strings, the standard Macintosh glyph order, the glyph names of
// StandardEncoding and Mac OS Roman, and the widths of the standard text faces.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pdf_kolim {

inline constexpr std::uint16_t kCffStandardStringCount = 391;
// SID 0 (".notdef") to 390 ("Semibold").
std::optional<std::string_view> cff_standard_string(std::uint16_t sid);
// The SID of a standard string, by exact name.
std::optional<std::uint16_t> cff_standard_sid(std::string_view name);

inline constexpr std::uint16_t kMacGlyphNameCount = 258;
// The standard Macintosh glyph order of `post` format 1 and 2 tables.
std::optional<std::string_view> mac_glyph_name(std::uint16_t index);

// Glyph names by code; none where the encoding names no glyph (Mac OS
// Roman: codes below 0x20, 0x7F and 240).
std::optional<std::string_view> standard_encoding_glyph_name(std::uint8_t code);
std::optional<std::string_view> mac_roman_glyph_name(std::uint8_t code);

// The serif and sans faces of the standard 14 fonts that have widths of
// their own (oblique faces use their upright ones; Courier is 600 throughout).
enum class StandardFace : std::uint8_t { TimesRoman, TimesBold, TimesItalic, TimesBoldItalic, Helvetica, HelveticaBold };
// Width in 1/1000 em of the glyph StandardEncoding puts at `code`.
std::optional<std::uint16_t> standard_face_width(StandardFace face, std::uint8_t standard_code);
// Width of a glyph of StandardEncoding by name.
std::optional<std::uint16_t> standard_face_glyph_width(StandardFace face, std::string_view glyph_name);

}  // namespace pdf_kolim
