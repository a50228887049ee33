/*
 * Checks the four-table OpenType file that wrap_raw_cff_in_opentype builds around bare CFF data.
 * One test fixes the layout byte by byte, reading the directory back through record; the other
 * varies the FontMatrix and watches unitsPerEm and the head checksum. The expected offsets are
 * absolute, so a change in the size or order of a table moves the numbers in both tests.
 */
#include "pdf_kolim/fonts/opentype_wrapper.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"
#include "pdf_kolim/fonts/font_injection.h"

namespace pdf_kolim {
namespace {

using namespace testing;

struct Record {
  std::string tag;
  std::uint32_t checksum, offset, length;
};
Record record(std::string_view font, int i) {
  // Directory records start after the 12-byte header and take 16 bytes each; the caller has to
  // keep i within the table count.
  const std::size_t at = 12 + 16 * std::size_t(i);
  return {std::string(font.substr(at, 4)), read_be32(font, at + 4), read_be32(font, at + 8), read_be32(font, at + 12)};
}

TEST(OpenTypeWrapper, Layout) {
  const std::string out = wrap_raw_cff_in_opentype("\x01\x02\x03\x04\x05");
  // The directory ends at 12 + 4 * 16 = 76. head takes 54 bytes and is padded to 132, hhea ends at
  // 168, maxp is padded from 174 to 176, and the 5 CFF bytes end at 181 without padding.
  ASSERT_EQ(out.size(), 181u);
  // The explicit length is needed because the header contains zero bytes, which would end the
  // literal early.
  EXPECT_EQ(out.substr(0, 12), std::string("OTTO\x00\x04\x00\x40\x00\x02\x00\x00", 12));
  const Record expected[] = {{"CFF ", 0x06020304u, 176, 5},
                             {"head", 0x623F4406u, 76, 54},
                             {"hhea", 0x07220439u, 132, 36},
                             {"maxp", 0x01005000u, 168, 6}};
  for (int i = 0; i < 4; ++i) {
    const Record r = record(out, i);
    EXPECT_EQ(r.tag, expected[i].tag);
    EXPECT_EQ(r.checksum, expected[i].checksum) << r.tag;
    EXPECT_EQ(r.offset, expected[i].offset) << r.tag;
    EXPECT_EQ(r.length, expected[i].length) << r.tag;
  }
  EXPECT_EQ(read_be16(out, 168 + 4), 256);  // numGlyphs
  EXPECT_EQ(read_be16(out, 76 + 18), 1000);  // no FontMatrix: 1000 units per em
  EXPECT_EQ(out.substr(176), "\x01\x02\x03\x04\x05");
  // Every record's checksum is that of its bytes.
  for (int i = 0; i < 4; ++i) {
    const Record r = record(out, i);
    EXPECT_EQ(sfnt_checksum(std::string_view(out).substr(r.offset, r.length)), r.checksum) << r.tag;
  }

  const std::string empty = wrap_raw_cff_in_opentype("");
  ASSERT_EQ(empty.size(), 176u);
  EXPECT_EQ(record(empty, 0).length, 0u);
  EXPECT_EQ(record(empty, 0).checksum, 0u);
}

TEST(OpenTypeWrapper, UnitsPerEmFromTheFontMatrix) {
  auto upem = [](std::string_view scale, std::string_view d = {}) {
    CffProgram p;
    // Six operands make the matrix: scale, 0, 0, d, 0, 0. The byte 8b encodes 0, and 0c 07 is the
    // FontMatrix operator.
    p.top_dict_prefix = dict_real(scale) + "\x8b\x8b" + dict_real(d.empty() ? scale : d) + "\x8b\x8b\x0c\x07";
    const std::string out = wrap_raw_cff_in_opentype(p.build());
    return std::pair{read_be16(out, 76 + 18), record(out, 1).checksum};
  };
  EXPECT_EQ(upem("0.001"), (std::pair<std::uint16_t, std::uint32_t>{1000, 0x623F4406u}));
  EXPECT_EQ(upem("0.0005").first, 2000);
  // unitsPerEm is the low half of its 32-bit word, so it adds directly to the sum; with 1000 the
  // same terms give 0x623F4406.
  EXPECT_EQ(upem("0.0005").second, 0x6234401Eu + 0x000B0000u + 2000u);
  EXPECT_EQ(upem("0.1").first, 1000);        // 10 units per em is out of range
  EXPECT_EQ(upem("0.00025").first, 4000);
  EXPECT_EQ(upem("0.00003").first, 1000);    // 33,333 is out of range
  EXPECT_EQ(upem("0.001", "0.002").first, 1000);  // not uniform
}

}  // namespace
}  // namespace pdf_kolim
