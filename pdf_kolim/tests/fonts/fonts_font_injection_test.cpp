/*
 * Builds small sfnt fonts in memory, runs them through the two injectors, one replacing the
 * character map and the other the advance widths, and checks the bytes that come out. Output is
 * first tested as a container, for table order, alignment and checksum, then read field by field
 * at fixed big-endian offsets. Input that can't be rewritten must give nullopt rather than a
 * partial font. The last test chains both injectors over an installed font and reads the result
 * back through the project's own parsers, so writer and reader are held to the same values.
 */
#include "pdf_kolim/fonts/font_injection.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"
#include "font_program_fixtures.h"
#include "pdf_kolim/fonts/embedded_font.h"
#include "pdf_kolim/fonts/truetype_cmap.h"

namespace pdf_kolim {
namespace {

using namespace testing;
using CharMap = std::unordered_map<std::uint32_t, std::uint16_t>;
using WidthMap = std::unordered_map<std::uint16_t, std::uint16_t>;

// Tables in directory order, with their offsets and lengths.
std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> directory(std::string_view font) {
  // The table count sits at byte 4 and the records start at byte 12, 16 bytes apart: tag,
  // checksum, offset, length. The checksum at +4 is skipped. Nothing here is bounds-checked, so
  // the font passed in must hold its full directory.
  std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> out;
  for (std::size_t i = 0; i < read_be16(font, 4); ++i) {
    const std::size_t at = 12 + 16 * i;
    out.emplace_back(std::string(font.substr(at, 4)), read_be32(font, at + 8), read_be32(font, at + 12));
  }
  return out;
}

// Container rules for an injected font. Tags must rise strictly, which also rules out a table
// listed twice, and both table offsets and total size must be multiples of four.
void expect_well_formed(std::string_view font) {
  const auto dir = directory(font);
  for (std::size_t i = 0; i < dir.size(); ++i) {
    EXPECT_EQ(std::get<1>(dir[i]) % 4, 0u) << std::get<0>(dir[i]);
    if (i > 0) {
      EXPECT_LT(std::get<0>(dir[i - 1]), std::get<0>(dir[i]));
    }
  }
  EXPECT_EQ(font.size() % 4, 0u);
  // An sfnt file sums to this constant once checkSumAdjustment in head is set to the constant
  // minus the sum taken with that field at zero. A table changed after that step would break the
  // equality.
  EXPECT_EQ(sfnt_checksum(font), 0xB1B0AFBAu);
}

TEST(SfntChecksum, PadsTheLastWord) {
  EXPECT_EQ(sfnt_checksum(""), 0u);
  // The lone fifth byte is padded with zeros on the right: 0x01020304 + 0x05000000 = 0x06020304.
  EXPECT_EQ(sfnt_checksum("\x01\x02\x03\x04\x05"), 0x06020304u);
  // The length is given explicitly because the literal contains NUL bytes, which would otherwise
  // end the view after four bytes.
  EXPECT_EQ(sfnt_checksum(std::string_view("\xff\xff\xff\xff\x00\x00\x00\x02", 8)), 1u);  // modulo 2^32
}

TEST(FontInjection, UnicodeCmap) {
  const std::string font = truetype_font(cmap_table({{1, 0, cmap_format0({{0x41, 1}})}}), 70);
  auto out = inject_unicode_cmap(font, {{U'A', 36}, {U'B', 37}, {U'C', 38}, {U'a', 68}});
  ASSERT_TRUE(out);
  expect_well_formed(*out);
  const std::string_view cmap = *sfnt_table(*out, "cmap");
  // 52 bytes are a 4-byte header, one 8-byte encoding record and a 40-byte format 4 subtable,
  // which therefore starts at offset 12.
  ASSERT_EQ(cmap.size(), 52u);
  EXPECT_EQ(read_be16(cmap, 4), 3);  // platform
  EXPECT_EQ(read_be16(cmap, 6), 1);  // encoding
  EXPECT_EQ(read_be16(cmap, 14), 16 + 8 * 3);
  // Three segments: A to C, a, and the closing 0xFFFF. The search fields follow from that: the
  // largest power of two not above 3 is 2, so searchRange is 2 * 2 = 4, entrySelector is log2(2) =
  // 1 and rangeShift is 6 - 4 = 2.
  EXPECT_EQ(read_be16(cmap, 18), 6);  // segCountX2
  EXPECT_EQ(read_be16(cmap, 20), 4);  // searchRange
  EXPECT_EQ(read_be16(cmap, 22), 1);  // entrySelector
  EXPECT_EQ(read_be16(cmap, 24), 2);  // rangeShift
  // A delta is glyph minus character modulo 65536: 36 - 0x41 = -29 = 0xFFE3, and 68 - 0x61 gives
  // the same. Equal deltas don't merge the two runs, since the characters between them are
  // unmapped. The closing segment's delta of 1 wraps 0xFFFF to glyph 0.
  const std::uint16_t ends[] = {0x43, 0x61, 0xFFFF}, starts[] = {0x41, 0x61, 0xFFFF}, deltas[] = {0xFFE3, 0xFFE3, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read_be16(cmap, 26 + 2 * i), ends[i]);
    EXPECT_EQ(read_be16(cmap, 34 + 2 * i), starts[i]);
    EXPECT_EQ(read_be16(cmap, 40 + 2 * i), deltas[i]);
    // A zero idRangeOffset means the glyph comes from the delta alone, so no glyph array follows
    // the segments.
    EXPECT_EQ(read_be16(cmap, 46 + 2 * i), 0);
  }
  // Every other table is copied as it was.
  for (std::string_view t : {"head", "hhea", "hmtx", "maxp", "glyf", "loca"}) {
    if (t == "head") continue;  // checkSumAdjustment changes
    EXPECT_EQ(*sfnt_table(*out, t), *sfnt_table(font, t)) << t;
  }
  auto read = parse_truetype_cmap(*out);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->glyph_to_unicode,
            (SortedMap<std::uint16_t, char32_t>{{36, U'A'}, {37, U'B'}, {38, U'C'}, {68, U'a'}}));

  // A map ending at U+FFFF keeps its own last segment; characters above it are dropped.
  auto own_end = inject_unicode_cmap(font, {{0xFFFE, 3}, {0xFFFF, 4}, {0x1F600, 9}});
  ASSERT_TRUE(own_end);
  // 0xFFFE and 0xFFFF map to consecutive glyphs and form one segment, giving a segCountX2 of 2. A
  // separate closing segment would make it 4.
  EXPECT_EQ(read_be16(*sfnt_table(*own_end, "cmap"), 18), 2);
  // A font without a cmap gets one.
  auto added = inject_unicode_cmap(sfnt(kTrueTypeVersion, {{"head", head_table(1000)}}), {{U'A', 1}});
  ASSERT_TRUE(added);
  expect_well_formed(*added);
  EXPECT_EQ(directory(*added).size(), 2u);
}

TEST(FontInjection, GlyphWidths) {
  // The tables are deliberately out of tag order, so the well-formedness check below also proves
  // that the injector sorts them.
  std::string font = sfnt(kTrueTypeVersion, {{"maxp", maxp_table(4)},
                                             {"head", head_table(2048)},
                                             {"hmtx", hmtx_table({1, 2, 3, 4})},
                                             {"hhea", hhea_table(800, -200, 4)}});
  auto out = inject_glyph_widths(font, {{3, 600}});
  ASSERT_TRUE(out);
  expect_well_formed(*out);
  const std::string_view hmtx = *sfnt_table(*out, "hmtx");
  ASSERT_EQ(hmtx.size(), 16u);
  // Widths are in thousandths of an em and are scaled with truncation: 600 * 2048 / 1000 = 1228.8
  // becomes 1228. Glyphs missing from the map get 500, hence 1024, and not their old advance.
  const std::uint16_t advances[] = {1024, 1024, 1024, 1228};
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(read_be16(hmtx, 4 * g), advances[g]);
    EXPECT_EQ(read_be16(hmtx, 4 * g + 2), 0);
  }
  EXPECT_EQ(read_be16(*sfnt_table(*out, "hhea"), 34), 4);
  // Saturation, and a font without hmtx gets one.
  auto wide = inject_glyph_widths(sfnt(kTrueTypeVersion, {{"maxp", maxp_table(1)},
                                                          {"head", head_table(16384)},
                                                          {"hhea", hhea_table(800, -200, 9)}}),
                                  {{0, 60000}});
  ASSERT_TRUE(wide);
  // 60000 * 16384 / 1000 is 983040, which doesn't fit the 16-bit advance and is clamped, not
  // wrapped.
  EXPECT_EQ(read_be16(*sfnt_table(*wide, "hmtx"), 0), 65535);
  // The metric count in hhea is rewritten from 9 to the glyph count in maxp, to match the hmtx
  // table just written.
  EXPECT_EQ(read_be16(*sfnt_table(*wide, "hhea"), 34), 1);
}

TEST(FontInjection, Refusals) {
  const std::string good = sfnt(kTrueTypeVersion, {{"maxp", maxp_table(4)},
                                                   {"head", head_table(2048)},
                                                   {"hhea", hhea_table(800, -200, 4)}});
  const CharMap chars = {{U'A', 1}};
  const WidthMap widths = {{1, 500}};
  auto with_version = [&](std::string_view v) { return std::string(v) + good.substr(4); };
  auto both_none = [&](const std::string& font, std::string_view why) {
    EXPECT_EQ(inject_unicode_cmap(font, chars), std::nullopt) << why;
    EXPECT_EQ(inject_glyph_widths(font, widths), std::nullopt) << why;
  };
  // The unmodified font has to succeed first; otherwise the refusals below could come from the
  // fixture itself.
  ASSERT_TRUE(inject_unicode_cmap(good, chars));
  ASSERT_TRUE(inject_glyph_widths(good, widths));
  ASSERT_TRUE(inject_glyph_widths(with_version("OTTO"), widths));
  both_none(with_version("true"), "true");
  both_none(with_version("ttcf"), "ttcf");
  // One byte less than the 12-byte header. The next case keeps the header and two of the three
  // directory records.
  both_none(good.substr(0, 11), "short");
  both_none(good.substr(0, 12 + 16 * 2), "directory cut");
  both_none(good.substr(0, good.size() - 4), "last table past the end");
  // Tables that overlap could multiply the output; they are refused.
  std::string overlapping = Bytes().u32(kTrueTypeVersion).u16(3).u16(0).u16(0).u16(0);
  // Each record has checksum 0, offset 0 and length 60. The file is 12 + 3 * 16 = 60 bytes, so
  // each range stays in bounds and covers the whole file.
  for (int i = 0; i < 3; ++i) overlapping += Bytes().raw(i == 0 ? "head" : i == 1 ? "hhea" : "maxp").u32(0).u32(0).u32(60);
  both_none(overlapping, "overlapping");

  EXPECT_EQ(inject_unicode_cmap(good, {}), std::nullopt);
  // With its only character above U+FFFF dropped, this map is as good as empty and is refused like
  // one.
  EXPECT_EQ(inject_unicode_cmap(good, {{0x10000, 1}}), std::nullopt);
  EXPECT_EQ(inject_glyph_widths(sfnt(kTrueTypeVersion, {{"maxp", maxp_table(4)}, {"head", head_table(2048)}}), widths),
            std::nullopt);  // no hhea
  EXPECT_EQ(inject_glyph_widths(sfnt(kTrueTypeVersion, {{"maxp", maxp_table(0)},
                                                        {"head", head_table(2048)},
                                                        {"hhea", hhea_table(800, -200, 4)}}),
                                widths),
            std::nullopt);  // no glyphs
  EXPECT_EQ(inject_glyph_widths(sfnt(kTrueTypeVersion, {{"maxp", maxp_table(4)},
                                                        {"head", head_table(0)},
                                                        {"hhea", hhea_table(800, -200, 4)}}),
                                widths),
            std::nullopt);  // no units per em
}

TEST(FontInjection, DejaVuSansReadsBackAsInjected) {
  std::string font = system_dejavu_sans();
  if (font.empty()) GTEST_SKIP() << kDejaVuSansPath << " is not installed";
  const CharMap chars = {{U'A', 36}, {U'B', 37}, {U'C', 38}, {U'a', 68}, {0x20AC, 100}};
  auto with_cmap = inject_unicode_cmap(font, chars);
  ASSERT_TRUE(with_cmap);
  // The second injection runs on the output of the first, so the checks below also show that
  // changing widths leaves the new cmap intact.
  auto with_widths = inject_glyph_widths(*with_cmap, {{36, 600}, {37, 700}});
  ASSERT_TRUE(with_widths);
  expect_well_formed(*with_widths);

  auto cmap = parse_truetype_cmap(*with_widths);
  ASSERT_TRUE(cmap) << cmap.error();
  EXPECT_EQ(cmap->glyph_to_unicode.size(), chars.size());
  for (auto [ch, glyph] : chars) EXPECT_EQ(cmap->unicode_for_glyph(glyph), char32_t(ch));

  auto parsed = parse_truetype_font(std::nullopt, *with_widths);
  ASSERT_TRUE(parsed) << parsed.error();
  // Equality with the whole map shows that the font's original character mappings are gone, not
  // merged with the injected ones.
  EXPECT_EQ(parsed->char_to_glyph, chars);
  // Advances round through 2048 units per em: 600 -> 1228 -> 599.
  EXPECT_EQ(parsed->glyph_widths.at(36), 599);
  EXPECT_EQ(parsed->glyph_widths.at(37), 699);
  // Glyph 38 was given no width, so it reads back as the default 500, which survives exactly: 500
  // -> 1024 -> 500.
  EXPECT_EQ(parsed->glyph_widths.at(38), 500);
}

}  // namespace
}  // namespace pdf_kolim
