#pragma once
// What a CFF font program (bare, or the `CFF ` table of an OpenType file)
// says about codes and glyphs: its built-in encoding, the glyph each code
// of a simple font selects, the glyph of each CID of a CID-keyed program,
// and its FontMatrix scale. Only the header, INDEXes, Top DICT, charset and
// encoding are read. Every operation is total: damaged or unsupported data
// gives none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf_kolim/fonts/byte_code_map.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/fonts/sorted_map.h"

namespace pdf_kolim {

// The program's own encoding, code -> character through its glyph names;
// none for the predefined Standard and Expert encodings.
std::optional<ByteCodeMap<char32_t>> parse_cff_encoding(std::string_view program);

// Simple fonts: the glyph each code selects under the PDF encoding and
// /Differences names, matched by glyph name through the charset, else
// through the program's own encoding.
std::optional<ByteCodeMap<std::uint16_t>> read_cff_code_to_gid(
    std::string_view program, const FontEncoding& encoding,
    const std::unordered_map<std::uint8_t, std::string>& differences_names);

// CID-keyed programs (Top DICT with ROS): CID -> GID from the charset, the
// lowest GID keeping a CID listed twice.
std::optional<SortedMap<std::uint16_t, std::uint16_t>> read_cff_cid_to_gid(std::string_view program);

struct CffFontMatrixScale {
  bool uniform = false;  // a uniform positive scale without skew
  double scale = 0.0;    // meaningful only when uniform
};
CffFontMatrixScale cff_font_matrix_scale(std::string_view program);

}  // namespace pdf_kolim
