/*
 * Feeds built and real fonts to parse_truetype_cmap and checks the mappings, the error texts and
 * the log. The parser walks the table directory, scores the cmap subtables, reads the chosen one
 * into glyph_to_unicode and separately fills symbol_code_to_glyph for single-byte codes. The first
 * map is keyed by glyph, so when several codes reach one glyph a single code remains. The helpers
 * wrap one subtable in a whole font or cut it at a chosen byte, and many expected values rest on
 * the byte layout of those fonts.
 */
#include "pdf_kolim/fonts/truetype_cmap.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"
#include "font_program_fixtures.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace testing;

// A face whose only cmap subtable is `subtable` under (platform, encoding).
std::string font_with(std::uint16_t platform, std::uint16_t encoding, const std::string& subtable) {
  return truetype_font(cmap_table({{platform, encoding, subtable}}));
}

std::string error_of(std::string_view font) {
  // "(ok)" stands for success, so a parse that should have failed shows up as a plain text
  // mismatch.
  auto r = parse_truetype_cmap(font);
  return r ? std::string("(ok)") : r.error();
}

TEST(TrueTypeCmap, Failures) {
  const std::string format4 = cmap_format4({{0x20, 0x7E, -29}});
  // A format 4 subtable cut inside startCode[5]: cmap is the only table.
  std::vector<Segment> eight;
  // Seven segments are listed, but cmap_format4 adds a closing one, so the offsets below count
  // eight.
  for (std::uint16_t i = 0; i < 7; ++i) eight.push_back({std::uint16_t(0x100 * i), std::uint16_t(0x100 * i + 9), 1});
  const std::string cut_font = sfnt(kTrueTypeVersion, {{"cmap", cmap_table({{3, 1, cmap_format4(eight)}})}});
  // Header 12, one directory record 16, cmap header with one record 12, format 4 header 14, eight
  // end codes 16, padding 2 and five start codes 10 make 82. The font is cut at 83, which leaves
  // one byte of the two.
  const std::size_t start_code_5 = 12 + 16 + 12 + 14 + 2 * 8 + 2 + 2 * 5;
  std::string unsupported = Bytes().u16(2).zeros(600);

  struct Case {
    std::string font;
    std::string expected;
  };
  // The rows follow the order of reading: version, directory, cmap header, subtable choice,
  // format. "true" and "OTTO" get past the version check and fail later, while a "ttcf" collection
  // is refused by its tag.
  const Case cases[] = {
      {"abc", "Failed to read sfnt version: failed to fill whole buffer"},
      {Bytes().raw("ttcf").u32(0x00010000).u32(1).u32(12), "Invalid sfnt version: 0x74746366"},
      {Bytes().u32(0x00020000).u16(0), "Invalid sfnt version: 0x00020000"},
      {Bytes().raw("true").u16(1).u16(0), "Failed to read entry selector: failed to fill whole buffer"},
      {Bytes().raw("OTTO").u16(2).u16(0).u16(0).u16(0).raw("head").u32(0),
       "Failed to read table offset: failed to fill whole buffer"},
      {sfnt(kTrueTypeVersion, {{"head", head_table(1000)}}), "cmap table not found in font"},
      {sfnt(kTrueTypeVersion, {}), "cmap table not found in font"},
      {truetype_font(cmap_table({{3, 1, format4}}, 1)), "Unsupported cmap table version: 1"},
      {truetype_font(cmap_table({})), "No suitable cmap subtable found"},
      {font_with(3, 1, unsupported), "Unsupported cmap format: 2"},
      {cut_font.substr(0, start_code_5 + 1), "Failed to read startCode[5]: failed to fill whole buffer"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.font), c.expected) << c.expected;
}

// A cmap that is the last bytes of the font, cut `keep` bytes into its subtable.
std::string cut_subtable(std::uint16_t platform, std::uint16_t encoding, const std::string& subtable, std::size_t keep) {
  const std::string font = sfnt(kTrueTypeVersion, {{"cmap", cmap_table({{platform, encoding, subtable}})}});
  // The subtable starts at byte 40, after the header, the single directory record and the cmap
  // header with its one record. keep therefore counts from the subtable's own first byte.
  return font.substr(0, 12 + 16 + 12 + keep);
}

TEST(TrueTypeCmap, TruncatedSubtablesNameTheirField) {
  struct Case {
    std::string font;
    std::string_view expected;
  };
  // Each cut falls inside the named field or right before it. In format 6 the header takes 10
  // bytes and glyphId[1] occupies 12 and 13, so keeping 13 leaves half of it. In format 4 with one
  // segment and the closing one, 14 + 4 + 2 + 4 + 4 = 28 is where idRangeOffset[0] begins.
  const Case cases[] = {
      {cut_subtable(1, 0, cmap_format0({}), 100), "Failed to read format 0 glyphIdArray: failed to fill whole buffer"},
      {cut_subtable(1, 0, cmap_format0({}), 4), "Failed to read format 0 language: failed to fill whole buffer"},
      {cut_subtable(3, 1, cmap_format4({{0x20, 0x7E, 1}}), 7), "Failed to read segCountX2: failed to fill whole buffer"},
      {cut_subtable(3, 1, cmap_format4({{0x20, 0x7E, 1}}), 14 + 4),
       "Failed to read reserved pad: failed to fill whole buffer"},
      {cut_subtable(3, 1, cmap_format4({{0x20, 0x7E, 1}}), 14 + 4 + 2 + 4 + 4 + 1),
       "Failed to read idRangeOffset[0]: failed to fill whole buffer"},
      {cut_subtable(3, 1, cmap_format6(0x20, {1, 2, 3}), 13), "Failed to read glyphId[1]: failed to fill whole buffer"},
      {cut_subtable(3, 10, cmap_format12({{0x20, 0x30, 1}, {0x40, 0x50, 20}}), 16 + 12 + 6),
       "Failed to read endCharCode: failed to fill whole buffer"},
      {cut_subtable(3, 10, cmap_format12({}), 13), "Failed to read numGroups: failed to fill whole buffer"},
      {cut_subtable(3, 1, "", 0), "Failed to read cmap format: failed to fill whole buffer"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.font), c.expected) << c.expected;
  // Declared lengths are never used: only the data's end bounds the reads.
  std::string font = font_with(3, 1, cmap_format6(0x41, {5, 6}));
  // The length field follows the 2-byte format, hence the + 2. Both of its bytes are then zeroed,
  // and the two glyphs still have to be read.
  const std::size_t length_at = font.find(cmap_format6(0x41, {5, 6})) + 2;
  font[length_at] = font[length_at + 1] = 0;
  auto cmap = parse_truetype_cmap(font);
  ASSERT_TRUE(cmap) << cmap.error();
  EXPECT_EQ(cmap->glyph_to_unicode.size(), 2u);
}

// Each subtable maps 'A' to its own glyph, so the chosen one shows.
std::optional<std::uint16_t> glyph_of_a(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& records) {
  std::vector<CmapEncoding> encodings;
  // Glyph numbers follow the position in the list, starting at 1, so the result tells which record
  // was chosen.
  std::uint16_t glyph = 1;
  for (auto [platform, encoding] : records) {
    if (platform == 3 && encoding == 10) encodings.push_back({platform, encoding, cmap_format12({{0x41, 0x41, glyph}})});
    else encodings.push_back({platform, encoding, cmap_format4({{0x41, 0x41, std::int16_t(glyph - 0x41)}})});
    ++glyph;
  }
  auto cmap = parse_truetype_cmap(truetype_font(cmap_table(encodings)));
  if (!cmap) return std::nullopt;
  // The map runs from glyph to character, so finding the glyph of 'A' takes a search through the
  // values.
  for (auto [g, cp] : cmap->glyph_to_unicode)
    if (cp == U'A') return g;
  return std::nullopt;
}

TEST(TrueTypeCmap, SubtableChoice) {
  // (3,10) ranks above (3,1), which ranks above (0,3), wherever they stand in the list. Between
  // equal records the first is kept.
  EXPECT_EQ(glyph_of_a({{0, 3}, {3, 1}}), 2);
  EXPECT_EQ(glyph_of_a({{3, 1}, {3, 10}}), 2);
  EXPECT_EQ(glyph_of_a({{3, 10}, {3, 1}}), 1);
  EXPECT_EQ(glyph_of_a({{3, 1}, {3, 1}}), 1);
  EXPECT_EQ(glyph_of_a({{1, 0}, {3, 0}}), 1);  // nothing scores: the first
  EXPECT_EQ(glyph_of_a({{1, 0}, {0, 3}}), 2);

  platform::log::CaptureSink sink(platform::log::Level::Debug);
  ASSERT_TRUE(parse_truetype_cmap(truetype_font(
      cmap_table({{0, 3, cmap_format4({{0x41, 0x41, 1}})}, {3, 1, cmap_format4({{0x41, 0x41, 2}})}}))));
  // The offset counts from the start of the cmap table: 4 for its header, 16 for two records and
  // 32 for the first subtable, which has one segment and the closing one.
  EXPECT_TRUE(sink.contains("TrueType cmap: selected platform=3 encoding=1 offset=52")) << sink.messages().front();
}

TEST(TrueTypeCmap, MacintoshFormat0) {
  auto cmap = parse_truetype_cmap(font_with(1, 0, cmap_format0({{0x41, 3}, {0xD2, 4}, {0xD3, 5}, {0xD4, 6}, {0xD5, 7},
                                                                {0xDB, 8}, {0xF0, 9}, {0x80, 10}})));
  ASSERT_TRUE(cmap) << cmap.error();
  // The codes are Mac Roman bytes. The curly quotes D2 to D5 come out as plain ASCII quotes, while
  // DB gives the euro sign and 80 gives U+00C4.
  const SortedMap<std::uint16_t, char32_t> expected = {{3, U'A'},      {4, U'"'},      {5, U'"'},
                                                                {6, U'\''},     {7, U'\''},     {8, U'\u20AC'},
                                                                {9, U'\uF8FF'}, {10, U'\u00C4'}};
  EXPECT_EQ(cmap->glyph_to_unicode, expected);
  // The lone (1,0) subtable also serves single-byte codes.
  EXPECT_EQ(cmap->glyph_for_symbol_code(0x41), 3u);
  EXPECT_EQ(cmap->unicode_for_glyph(8), U'\u20AC');
  EXPECT_EQ(cmap->unicode_for_glyph(11), std::nullopt);
}

TEST(TrueTypeCmap, WindowsSymbolFont) {
  // The delta sends 0xF020 to glyph 3, so the 0xE0 codes up to 0xF0FF reach glyphs 3 to 226.
  auto cmap = parse_truetype_cmap(font_with(3, 0, cmap_format4({{0xF020, 0xF0FF, std::int16_t(3 - 0xF020)}})));
  ASSERT_TRUE(cmap) << cmap.error();
  EXPECT_EQ(cmap->glyph_to_unicode.size(), 0xE0u);
  EXPECT_EQ(cmap->unicode_for_glyph(3), U'\uF020');
  EXPECT_EQ(cmap->unicode_for_glyph(3 + 0xDF), U'\uF0FF');
  EXPECT_EQ(cmap->symbol_code_to_glyph.size(), 0xE0u);
  // Symbol codes are looked up by their low byte: 0x41 stands for 0xF041 and gives 3 + 0x41 - 0x20
  // = 36.
  for (std::uint16_t code = 0x20; code <= 0xFF; ++code) EXPECT_EQ(cmap->glyph_for_symbol_code(code), 3u + code - 0x20);
  EXPECT_EQ(cmap->glyph_for_symbol_code(0x1F), std::nullopt);
  // A code beyond one byte is not reduced to its low byte, otherwise 0x120 would find the glyph of
  // 0x20.
  EXPECT_EQ(cmap->glyph_for_symbol_code(0x120), std::nullopt);
}

TEST(TrueTypeCmap, SymbolMapNeedsAFaceTheParserOpens) {
  // No head table: the cmap still reads, the single-byte codes do not.
  const std::string cmap = cmap_table({{3, 0, cmap_format4({{0xF041, 0xF042, std::int16_t(5 - 0xF041)}})}});
  // The parse succeeds as a whole, so an empty symbol map is not an error and callers have to
  // expect it.
  auto without_head = parse_truetype_cmap(sfnt(kTrueTypeVersion, {{"cmap", cmap}}));
  ASSERT_TRUE(without_head) << without_head.error();
  EXPECT_EQ(without_head->glyph_to_unicode.size(), 2u);
  EXPECT_TRUE(without_head->symbol_code_to_glyph.empty());
  auto with_head = parse_truetype_cmap(truetype_font(cmap));
  ASSERT_TRUE(with_head);
  // The keys have lost the 0xF000 part: 0xF041 is stored as 0x41.
  EXPECT_EQ(with_head->symbol_code_to_glyph, (SortedMap<std::uint32_t, std::uint16_t>{{0x41, 5}, {0x42, 6}}));
  // (3,0) outranks (1,0) whatever the order; an unreadable subtable ends the search.
  auto both = parse_truetype_cmap(truetype_font(
      cmap_table({{1, 0, cmap_format0({{0x41, 2}})}, {3, 0, cmap_format4({{0xF041, 0xF041, std::int16_t(7 - 0xF041)}})}})));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->glyph_for_symbol_code(0x41), 7u);
  auto stopped = parse_truetype_cmap(truetype_font(cmap_table(
      {{1, 0, cmap_format0({{0x41, 2}})}, {2, 0, Bytes().u16(99)}, {3, 0, cmap_format4({{0xF041, 0xF041, 1}})}})));
  ASSERT_TRUE(stopped);
  // Glyph 2 comes from the (1,0) subtable read before the search ended; the (3,0) record behind
  // the unknown format is not reached.
  EXPECT_EQ(stopped->glyph_for_symbol_code(0x41), 2u);
}

TEST(TrueTypeCmap, Format4Walk) {
  // Codes 0x41 and 0x61 reach glyph 5: the later one wins. idRangeOffset
  // reads the glyph array; a stored 0 and a position past it skip.
  const std::string sub = cmap_format4(
      {{0x41, 0x41, std::int16_t(5 - 0x41)}, {0x61, 0x61, std::int16_t(5 - 0x61)}, {0x30, 0x33, 0, 6}, {0x20, 0x10, 1}},
      {9, 0, 11});
  auto cmap = parse_truetype_cmap(font_with(3, 1, sub));
  ASSERT_TRUE(cmap) << cmap.error();
  // Segment 2 (0x30..0x33) has idRangeOffset 6: position 6/2 + k + 2 - 5 = k.
  const SortedMap<std::uint16_t, char32_t> expected = {{5, U'a'}, {9, U'0'}, {11, U'2'}};
  EXPECT_EQ(cmap->glyph_to_unicode, expected);
  // A segment ending at 0xFFFF stops before it; surrogates are skipped.
  auto tail = parse_truetype_cmap(font_with(3, 1, cmap_format4({{0xD7FF, 0xE000, 1}, {0xFFFE, 0xFFFF, 1}})));
  ASSERT_TRUE(tail);
  // The first segment keeps only its two ends, 0xD7FF and 0xE000, because everything between them
  // is a surrogate. With delta 1 they reach glyphs 0xD800 and 0xE001; surrogate values are no
  // obstacle as glyph ids.
  EXPECT_EQ(tail->glyph_to_unicode,
            (SortedMap<std::uint16_t, char32_t>{{0xD800, 0xD7FF}, {0xE001, 0xE000}, {0xFFFF, 0xFFFE}}));
}

TEST(TrueTypeCmap, Formats6And12) {
  std::vector<std::uint16_t> glyphs(32);
  for (std::uint16_t i = 0; i < 32; ++i) glyphs[i] = i;
  auto six = parse_truetype_cmap(font_with(3, 1, cmap_format6(0xFFF0, glyphs)));
  ASSERT_TRUE(six) << six.error();
  EXPECT_EQ(six->unicode_for_glyph(0), U'\uFFF0');  // glyph 0 is kept in format 6
  // 0xFFF0 + 31 is 0x1000F: the code is computed wider than 16 bits and does not wrap to 0x000F.
  EXPECT_EQ(six->unicode_for_glyph(31), char32_t(0x1000F));
  EXPECT_EQ(six->glyph_to_unicode.size(), 32u);

  auto twelve = parse_truetype_cmap(font_with(
      3, 10, cmap_format12({{0x50, 0x40, 1}, {0x1F600, 0x1F601, 70}, {0xDFFF, 0xE000, 80}, {0x10FFFF, 0x110005, 90}})));
  ASSERT_TRUE(twelve) << twelve.error();
  // The reversed first group adds nothing. A skipped surrogate still uses up its glyph number, so
  // 0xE000 gets 80 + 1 = 81. Of the last group only 0x10FFFF is a valid code point.
  const SortedMap<std::uint16_t, char32_t> expected = {
      {70, 0x1F600}, {71, 0x1F601}, {81, 0xE000}, {90, 0x10FFFF}};
  EXPECT_EQ(twelve->glyph_to_unicode, expected);
}

TEST(TrueTypeCmap, FullRangeGroupsStopAtTheVisitLimit) {
  // Each group spans 1,114,112 codes, so 100,000 of them would mean over 111 billion steps. The
  // limit of 2,097,152 is reached within the second group.
  std::vector<Group> groups(100'000, Group{0, 0x10FFFF, 1});
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  auto cmap = parse_truetype_cmap(font_with(3, 10, cmap_format12(groups)));
  ASSERT_TRUE(cmap) << cmap.error();
  // Glyph ids have 16 bits, so the map cannot hold more than 65,536 entries however many codes are
  // visited.
  EXPECT_EQ(cmap->glyph_to_unicode.size(), 65536u);  // what the first group read is kept
  const auto messages = sink.messages();
  // Reaching the limit is a warning and not an error, and it is logged once rather than for each
  // group left over.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("2097152"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("kMaxCmapCodeVisits"), std::string::npos) << messages[0];

  // The same bound holds for format 4 (each segment at most 65,535 codes).
  std::vector<Segment> segments(2000, Segment{0, 0xFFFE, 1});
  platform::log::CaptureSink sink4(platform::log::Level::Warn);
  ASSERT_TRUE(parse_truetype_cmap(font_with(3, 1, cmap_format4(segments))));
  EXPECT_EQ(sink4.messages().size(), 1u);
}

TEST(TrueTypeCmap, FixturePrograms) {
  const std::string dejavu_002 = fixture_002_dejavu();
  const std::string arial_011 = fixture_011_arial();
  const std::string dejavu_022 = fixture_022_dejavu();
  // An empty string means the fixture could not be loaded; stopping here keeps that apart from a
  // parser failure.
  ASSERT_FALSE(dejavu_002.empty());
  ASSERT_FALSE(arial_011.empty());
  ASSERT_FALSE(dejavu_022.empty());
  {
    // Each block has its own sink, so the choice logged for one font cannot satisfy the check for
    // the next.
    platform::log::CaptureSink sink(platform::log::Level::Debug);
    auto cmap = parse_truetype_cmap(dejavu_002);
    ASSERT_TRUE(cmap) << cmap.error();
    EXPECT_TRUE(sink.contains("selected platform=1 encoding=0"));
    EXPECT_EQ(cmap->glyph_to_unicode.size(), 27u);
    // The chosen (1,0) subtable also feeds the single-byte map, so both maps have the same 27
    // entries.
    EXPECT_EQ(cmap->symbol_code_to_glyph.size(), 27u);
  }
  {
    platform::log::CaptureSink sink(platform::log::Level::Debug);
    auto cmap = parse_truetype_cmap(arial_011);
    ASSERT_TRUE(cmap) << cmap.error();
    EXPECT_TRUE(sink.contains("selected platform=3 encoding=1"));
    EXPECT_EQ(cmap->glyph_to_unicode.size(), 58u);  // 60 codes, two glyphs reached twice
    EXPECT_EQ(cmap->unicode_for_glyph(0x28), U'E');
  }
  // A real program without a cmap table gives the same error text as the built fonts in the
  // failure table.
  EXPECT_EQ(error_of(dejavu_022), "cmap table not found in font");
}

}  // namespace
}  // namespace pdf_kolim
