/*
 * Builds small TrueType fonts table by table, passes them to parse_truetype_font and compares the
 * resulting EmbeddedFont with hand-computed values. Inputs that must parse go through parse_ok;
 * rejected bytes call the parser directly and read its error. Builder calls fix the character map,
 * units per em, extra tables and hhea ascender, so a changed expectation can be traced back to one
 * table. Some inputs are patched byte by byte after building, which relies on the big-endian sfnt
 * layout. One test reads an installed system font instead and is skipped where that is absent.
 */
#include "pdf_kolim/fonts/embedded_font.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"
#include "font_program_fixtures.h"

namespace pdf_kolim {
namespace {

using namespace testing;

// A Windows Unicode BMP subtable with one segment, whose delta is added to the code: 'A' (0x41)
// gives glyph 1, and 'B', 'C' and 'D' give 2, 3 and 4. A font with four glyphs (0 to 3) therefore
// has no glyph for 'D', which the Widths test relies on.
const std::string kAscii = cmap_table({{3, 1, cmap_format4({{0x41, 0x44, std::int16_t(1 - 0x41)}})}});

// Returns a value, so it can't use ASSERT. After a failed parse it records the failure and hands
// back an empty EmbeddedFont, and the caller's own checks still run. The error is streamed only on
// failure, so error() is not read from a successful result.
EmbeddedFont parse_ok(const std::string& bytes, std::optional<std::string> name = std::nullopt) {
  auto font = parse_truetype_font(std::move(name), bytes);
  EXPECT_TRUE(font) << font.error();
  return font ? std::move(*font) : EmbeddedFont{};
}

TEST(EmbeddedFont, DejaVuSans) {
  std::string bytes = system_dejavu_sans();
  if (bytes.empty()) GTEST_SKIP() << kDejaVuSansPath << " is not installed";
  const std::size_t size = bytes.size();
  const EmbeddedFont font = parse_ok(bytes);
  EXPECT_EQ(font.name, "Unknown");  // its first PostScript-name record is a Macintosh one
  EXPECT_EQ(font.units_per_em, 2048);
  EXPECT_EQ(font.char_to_glyph.at(U'A'), 36);
  // Widths and the vertical metrics below are thousandths of an em, not font units, although this
  // font has 2048 units per em.
  EXPECT_EQ(font.glyph_widths.at(36), 684);
  EXPECT_EQ(font.ascender, 928);
  EXPECT_EQ(font.descender, -235);
  EXPECT_EQ(font.cap_height, 928);
  // Half of the scaled ascender would be 928 / 2 = 464, so halving the already truncated value
  // would not match.
  EXPECT_EQ(font.x_height, 463);
  EXPECT_EQ(font.bbox, (std::array<std::int32_t, 4>{-1020, -462, 1793, 1232}));
  EXPECT_EQ(font.descriptor_flags, 32u);
  EXPECT_EQ(font.stem_v_guess, 80);
  EXPECT_EQ(font.italic_angle, 0.0f);
  EXPECT_EQ(font.font_data.size(), size);
  EXPECT_TRUE(font.char_to_glyph.contains(0x1F600));  // from its (3,10) subtable
  // Parsing alone marks nothing as used and assigns no subset tag.
  EXPECT_TRUE(font.used_chars.empty());
  EXPECT_TRUE(font.used_glyphs.empty());
  EXPECT_FALSE(font.subset_tag);
  // Each mapped character must lead to a glyph with a width, so a lookup by glyph after a lookup
  // by character can't miss. ASSERT stops at the first gap instead of reporting thousands.
  for (const auto& [ch, glyph] : font.char_to_glyph) ASSERT_TRUE(font.glyph_widths.contains(glyph)) << ch;

  EXPECT_EQ(parse_ok(bytes, "MyFont").name, "MyFont");
}

TEST(EmbeddedFont, RejectedBytes) {
  auto not_a_font = parse_truetype_font(std::nullopt, "not a font");
  ASSERT_FALSE(not_a_font);
  EXPECT_TRUE(not_a_font.error().starts_with("Failed to parse font: ")) << not_a_font.error();
  // The prefix alone is not enough; some detail has to follow it.
  EXPECT_GT(not_a_font.error().size(), std::string_view("Failed to parse font: ").size());

  std::string small_upem = truetype_font(kAscii, 8, 1000);
  // The head table is located by searching for its exact bytes, so the font must be built with the
  // same units per em, 1000. unitsPerEm sits 18 bytes into that table.
  const std::size_t upem_at = small_upem.find(head_table(1000)) + 18;
  // Big-endian, high byte first: 0x03E8 (1000) becomes 0x0008.
  small_upem[upem_at] = 0;
  small_upem[upem_at + 1] = 8;  // unitsPerEm 8
  std::string short_head = truetype_font(kAscii);
  // The sfnt header takes 12 bytes and each table record 16, so record 1 starts at byte 28. The
  // tag check below guards against a change in table order, which would make the patch hit another
  // table.
  const std::size_t head_record = 12 + 16 * 1;  // glyf, head, ...
  ASSERT_EQ(std::string_view(short_head).substr(head_record, 4), "head");
  // A record is tag, checksum, offset and length, four bytes each, so byte 15 is the lowest byte
  // of the length. The record now claims less than the 54 bytes a head table needs.
  short_head[head_record + 15] = 40;  // length 40
  for (const std::string& bytes : {small_upem, short_head, std::string()}) {
    auto r = parse_truetype_font(std::nullopt, bytes);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to parse font: ")) << r.error();
  }
}

TEST(EmbeddedFont, NamesFromTheFirstPostScriptRecord) {
  // Each record is platform, encoding, name ID and raw bytes. ID 6 is the PostScript name.
  auto named = [](std::vector<NameRecord> records) {
    return parse_ok(truetype_font(kAscii, 8, 1000, {{"name", name_table(records)}})).name;
  };
  const std::string ps = utf16be(u"Test-Regular");
  EXPECT_EQ(named({{3, 1, 4, utf16be(u"Test")}, {3, 1, 6, ps}}), "Test-Regular");
  EXPECT_EQ(named({{0, 3, 6, ps}}), "Test-Regular");
  // The first ID 6 record decides alone. The Macintosh one is not used, and the good Windows
  // record after it is not tried either.
  EXPECT_EQ(named({{1, 0, 6, "Test-Regular"}, {3, 1, 6, ps}}), "Unknown");
  EXPECT_EQ(named({{3, 1, 6, utf16be(u"\xD800x")}}), "Unknown");  // unpaired surrogate
  EXPECT_EQ(named({{3, 1, 1, ps}}), "Unknown");
}

TEST(EmbeddedFont, CharactersFromUnicodeSubtablesInTableOrder) {
  // When subtables disagree, the earlier one wins: 0x41 keeps glyph 2 from (3,1) although (3,10)
  // says 5, while 0x42 is new there and gets 3. The Macintosh subtable adds nothing, so glyph 7
  // appears nowhere. 0x20000, mapped to glyph 6, is absent from the result too.
  const std::string cmap = cmap_table({
      {1, 0, cmap_format0({{0x41, 7}, {0x42, 7}})},
      {3, 1, cmap_format4({{0x41, 0x41, std::int16_t(2 - 0x41)}})},
      {3, 10, cmap_format12({{0x41, 0x41, 5}, {0x42, 0x42, 3}, {0x1F600, 0x1F600, 4}, {0x20000, 0x20000, 6}})},
  });
  const EmbeddedFont font = parse_ok(truetype_font(cmap));
  const std::unordered_map<std::uint32_t, std::uint16_t> expected = {{0x41, 2}, {0x42, 3}, {0x1F600, 4}};
  EXPECT_EQ(font.char_to_glyph, expected);
  EXPECT_EQ(font.glyph_widths, (std::unordered_map<std::uint16_t, std::uint16_t>{{2, 500}, {3, 500}, {4, 500}}));
}

TEST(EmbeddedFont, Widths) {
  // 1229 units at 2048 per em is 600.1: truncated to 600. Glyphs past the
  // last long metric take its advance.
  std::string font = sfnt(kTrueTypeVersion, {{"cmap", kAscii},
                                             {"glyf", std::string(4, '\0')},
                                             {"head", head_table(2048)},
                                             {"hhea", hhea_table(1600, -400, 2)},
                                             {"hmtx", hmtx_table({100, 1229}) + std::string(4, '\0')},
                                             {"loca", std::string(2 * 5, '\0')},
                                             {"maxp", maxp_table(4)}});
  // Only glyphs reached from a character get a width: glyph 0 has an advance of 100 but no entry,
  // and glyph 4 lies past the four glyphs. Glyphs 2 and 3 have only side bearings in hmtx, the
  // four zero bytes, and repeat glyph 1's advance.
  const EmbeddedFont parsed = parse_ok(font);
  EXPECT_EQ(parsed.glyph_widths, (std::unordered_map<std::uint16_t, std::uint16_t>{{1, 600}, {2, 600}, {3, 600}}));
  // Under 1,000 units per em a large advance saturates instead of wrapping.
  std::string tiny = sfnt(kTrueTypeVersion, {{"cmap", kAscii},
                                             {"glyf", std::string(4, '\0')},
                                             {"head", head_table(16)},
                                             {"hhea", hhea_table(12, -4, 2)},
                                             {"hmtx", hmtx_table({8, 2000})},
                                             {"loca", std::string(2 * 5, '\0')},
                                             {"maxp", maxp_table(4)}});
  // 2000 * 1000 / 16 is 125000, above the 16-bit maximum. Wrapping would give 59464.
  EXPECT_EQ(parse_ok(tiny).glyph_widths.at(1), 65535);
}

TEST(EmbeddedFont, MetricsAndStyle) {
  // No OS/2: cap height is the ascender, x-height half of it.
  EmbeddedFont plain = parse_ok(truetype_font(kAscii, 8, 1000, {}, 800));
  EXPECT_EQ(plain.ascender, 800);
  EXPECT_EQ(plain.descender, -200);
  EXPECT_EQ(plain.cap_height, 800);
  EXPECT_EQ(plain.x_height, 400);
  EXPECT_EQ(plain.stem_v_guess, 80);
  // The flags are a sum of PDF descriptor bits: 32 nonsymbolic, 64 italic, 1 fixed pitch. The
  // slanted font below has 32 + 64 = 96, and 97 with fixed pitch.
  EXPECT_EQ(plain.descriptor_flags, 32u);

  // post italicAngle -12 without an OS/2 italic bit; FixedPitch adds 1.
  EXPECT_EQ(parse_ok(truetype_font(kAscii, 8, 1000, {{"post", post_table(0x00030000, -12 * 65536)}})).descriptor_flags,
            96u);
  const EmbeddedFont mono =
      parse_ok(truetype_font(kAscii, 8, 1000, {{"post", post_table(0x00030000, -12 * 65536, true)}}));
  EXPECT_EQ(mono.descriptor_flags, 97u);
  // italicAngle is 16.16 fixed point, hence the factor 65536 in the table.
  EXPECT_EQ(mono.italic_angle, -12.0f);

  struct Case {
    // In order: version, fsSelection, typographic ascender and descender, Windows ascent and
    // descent, x-height, cap height, and optionally the table length.
    Os2Fields os2;
    std::int16_t hhea_ascender;
    std::int32_t ascender, descender, cap_height, x_height, stem_v;
    std::uint32_t flags;
  };
  // Fonts here have 1000 units per em, so table values come through unscaled. In fsSelection, 0x01
  // is italic, 0x20 bold, 0x40 regular and 0x80 USE_TYPO_METRICS; bold raises the stem from 80 to
  // 140. Ascender and descender fall back separately: with an hhea ascender of 0 the descender
  // stays at -200. Zero x and cap heights in a version 4 table are kept as zeros.
  const Case cases[] = {
      // USE_TYPO_METRICS on a version 4 table: typographic values.
      {{4, 0x80, 700, -300, 900, 250, 450, 650}, 800, 700, -300, 650, 450, 80, 32},
      // Without the bit: hhea; italic and bold bits.
      {{4, 0x21, 700, -300, 900, 250, 450, 650}, 800, 800, -200, 650, 450, 140, 96},
      // Version 1: no cap or x height fields.
      {{1, 0x40, 700, -300, 900, 250, 450, 650, 86}, 800, 800, -200, 800, 400, 80, 32},
      // hhea ascender 0: the typographic value, then usWinAscent.
      {{4, 0x40, 700, -300, 900, 250, 450, 650}, 0, 700, -200, 650, 450, 80, 32},
      {{4, 0x40, 0, -300, 900, 250, 0, 0}, 0, 900, -200, 0, 0, 80, 32},
      // A table too short for fsSelection: no style from it.
      {{4, 0x21, 0, 0, 0, 0, 0, 0, 60}, 800, 800, -200, 800, 400, 80, 32},
  };
  for (const Case& c : cases) {
    const EmbeddedFont f = parse_ok(truetype_font(kAscii, 8, 1000, {{"OS/2", os2_table(c.os2)}}, c.hhea_ascender));
    EXPECT_EQ(f.ascender, c.ascender) << c.os2.version << " " << c.os2.selection;
    EXPECT_EQ(f.descender, c.descender);
    EXPECT_EQ(f.cap_height, c.cap_height);
    EXPECT_EQ(f.x_height, c.x_height);
    EXPECT_EQ(f.stem_v_guess, c.stem_v);
    EXPECT_EQ(f.descriptor_flags, c.flags);
  }
}

// Table offsets count from the start of the file, so putting 16 bytes in front of a font means
// adding 16 to each table record's offset.
TEST(EmbeddedFont, CollectionGivesItsFirstFont) {
  const std::string inner = truetype_font(kAscii);
  // A collection header of 16 bytes, then the font with its offsets moved.
  std::string ttc = Bytes().raw("ttcf").u32(0x00010000).u32(1).u32(16).str() + inner;
  for (std::size_t i = 0; i < read_be16(inner, 4); ++i) {
    // Collection header, sfnt header, earlier records, then the offset field 8 bytes into the
    // record: 36 for the first table.
    const std::size_t at = 16 + 12 + 16 * i + 8;
    const std::uint32_t moved = read_be32(ttc, at) + 16;
    for (int k = 0; k < 4; ++k) ttc[at + k] = static_cast<char>(moved >> (24 - 8 * k));
  }
  const EmbeddedFont font = parse_ok(ttc);
  EXPECT_EQ(font.char_to_glyph.at(U'A'), 1);
  // The whole collection is kept as font data, not just the font that was read.
  EXPECT_EQ(font.font_data.size(), ttc.size());
}

}  // namespace
}  // namespace pdf_kolim
