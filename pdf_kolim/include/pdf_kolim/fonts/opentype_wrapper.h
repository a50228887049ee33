#pragma once
// Bare CFF programs (FontFile3 /Type1C) put into a minimal OpenType file so
// that every reader of embedded programs can treat them as sfnt fonts.
#include <string>
#include <string_view>

namespace pdf_kolim {

// An 'OTTO' file of 176 + cff.size() bytes with exactly the tables `CFF `
// (the bytes unchanged), head, hhea and maxp (256 glyphs). Units per em
// follow a uniform FontMatrix scale when 1/scale lies in 16..16384, else
// 1000. Never fails.
std::string wrap_raw_cff_in_opentype(std::string_view cff);

}  // namespace pdf_kolim
