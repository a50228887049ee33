/*
 * Puts a bare CFF program into an OpenType container so that it can be read as a font file. Three
 * small tables are built with fixed values, apart from the units per em, which come from the CFF
 * font matrix. The table offsets are constants, so the sizes and the order in which
 * wrap_raw_cff_in_opentype appends the pieces must agree with them.
 */
#include "pdf_kolim/fonts/opentype_wrapper.h"

#include <cmath>
#include <cstdint>

#include "fonts/sfnt_writer.h"
#include "pdf_kolim/fonts/cff_encoding.h"
#include "pdf_kolim/fonts/font_injection.h"

namespace pdf_kolim {
namespace {

using fonts::append_u16;
using fonts::append_u32;

// The 12-byte header and four 16-byte records end at 76. head takes 54 bytes plus 2 of padding up
// to 132, hhea 36 up to 168, and maxp 6 plus 2 up to 176. Each table thus starts on a multiple of
// four; a change to a table's length must be carried through here and in the padding.
constexpr std::size_t kHeadOffset = 76, kHheaOffset = 132, kMaxpOffset = 168, kCffOffset = 176;

std::uint16_t units_per_em(std::string_view cff) {
  const CffFontMatrixScale m = cff_font_matrix_scale(cff);
  if (!m.uniform) return 1000;
  // A scale of 0.001 gives 1000 units, and 1/2048 gives 2048. Results outside 16 to 16384, the
  // range OpenType allows, fall back to 1000; this also catches the infinity from a zero scale.
  const double units = std::round(1.0 / m.scale);
  if (units >= 16 && units <= 16384) return static_cast<std::uint16_t>(units);
  return 1000;
}

std::string head_table(std::uint16_t upem) {
  std::string t;
  append_u32(t, 0x00010000);  // version
  append_u32(t, 0x00010000);  // fontRevision
  append_u32(t, 0);           // checkSumAdjustment
  append_u32(t, 0x5F0F3CF5);  // magicNumber
  append_u16(t, 0x000B);      // flags
  append_u16(t, upem);
  append_u32(t, 0), append_u32(t, 0);  // created
  append_u32(t, 0), append_u32(t, 0);  // modified
  for (int v : {-200, -200, 1000, 1000}) append_u16(t, static_cast<std::uint16_t>(v));  // bbox
  append_u16(t, 0);  // macStyle
  append_u16(t, 8);  // lowestRecPPEM
  append_u16(t, 2);  // fontDirectionHint
  append_u16(t, 1);  // indexToLocFormat
  append_u16(t, 0);  // glyphDataFormat
  return t;
}

std::string hhea_table() {
  std::string t;
  append_u32(t, 0x00010000);
  for (int v : {800, -200, 0, 1024, 0, 0, 1024, 1, 0, 0, 0, 0, 0, 0, 0, 256})
    append_u16(t, static_cast<std::uint16_t>(v));
  return t;
}

std::string maxp_table() {
  std::string t;
  append_u32(t, 0x00005000);
  append_u16(t, 256);
  return t;
}

}  // namespace

std::string wrap_raw_cff_in_opentype(std::string_view cff) {
  const std::string head = head_table(units_per_em(cff));
  const std::string hhea = hhea_table();
  const std::string maxp = maxp_table();
  std::string out;
  out.reserve(kCffOffset + cff.size());
  out += "OTTO";
  append_u16(out, 4);
  // Search fields for four tables: 4 * 16 = 64, log2(4) = 2, and a remainder of 4 * 16 - 64 = 0.
  append_u16(out, 64);
  append_u16(out, 2);
  append_u16(out, 0);
  auto record = [&](std::string_view tag, std::string_view bytes, std::size_t offset) {
    out += tag;
    append_u32(out, sfnt_checksum(bytes));
    append_u32(out, static_cast<std::uint32_t>(offset));
    append_u32(out, static_cast<std::uint32_t>(bytes.size()));
  };
  // Records are in ascending tag order, with upper case before lower case, as readers that search
  // the directory expect. The data follows in another order: the CFF comes last, so its length
  // shifts no other table.
  record("CFF ", cff, kCffOffset);
  record("head", head, kHeadOffset);
  record("hhea", hhea, kHheaOffset);
  record("maxp", maxp, kMaxpOffset);
  out += head;
  out.append(2, '\0');
  out += hhea;
  out += maxp;
  out.append(2, '\0');
  out += cff;
  return out;
}

}  // namespace pdf_kolim
