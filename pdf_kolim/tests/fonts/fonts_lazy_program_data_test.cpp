/*
 * Checks the data a FontInfo derives from its embedded program on first request: the TrueType cmap
 * and the glyph names. The tests build a FontInfo through font_with, ask for the data and compare
 * both the answer and the log, because the log shows when extraction ran and why it failed. The
 * cmap needs the TrueType flag as well as program bytes, whereas names are also read from a
 * wrapped CFF program without that flag. Names come from the post table first and from the CFF
 * charset where post has none.
 */
#include "pdf_kolim/fonts/lazy_program_data.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"
#include "font_program_fixtures.h"
#include "pdf_kolim/fonts/font_tables.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace testing;

FontInfo font_with(std::string base_font, std::string program, bool truetype) {
  FontInfo font;
  font.base_font = std::move(base_font);
  font.has_truetype_program = truetype;
  // An empty string leaves font_program unset, which stands for a font without an embedded
  // program.
  if (!program.empty()) font.font_program = platform::SharedBytes(std::move(program));
  return font;
}

TEST(LazyProgramData, TrueTypeCmapOfAFontFile2Program) {
  const std::string program = fixture_002_dejavu();
  ASSERT_FALSE(program.empty());
  const FontInfo font = font_with("BAAAAA+DejaVuSans", program, true);
  // The sink has to exist before the first access, since that access does the extraction and
  // writes the message.
  platform::log::CaptureSink sink(platform::log::Level::Info);
  const auto& cmap = font.embedded_truetype_cmap();
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->glyph_to_unicode.size(), 27u);
  EXPECT_EQ(sink.messages(),
            std::vector<std::string>{"Lazy-extracted TrueType cmap for font 'BAAAAA+DejaVuSans': 27 mappings"});
  // Built once: a second read neither parses nor logs again.
  EXPECT_EQ(&font.embedded_truetype_cmap(), &cmap);
  EXPECT_EQ(sink.messages().size(), 1u);

  // Without /FontFile2 nothing is extracted, whatever the program holds.
  EXPECT_FALSE(font_with("F", program, false).embedded_truetype_cmap());
  // The flag alone is not enough: with no program bytes there is nothing to extract.
  EXPECT_FALSE(font_with("F", "", true).embedded_truetype_cmap());
}

TEST(LazyProgramData, FailuresAndEmptyCmaps) {
  platform::log::CaptureSink sink(platform::log::Level::Info);
  // The version in the message is the first four bytes read high byte first: 'g' 'a' 'r' 'b' is 67
  // 61 72 62.
  EXPECT_FALSE(font_with("Bad", "garbage!", true).embedded_truetype_cmap());
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"Font 'Bad': TrueType cmap extraction failed: Invalid sfnt "
                                                      "version: 0x67617262"});
  // A cmap without mappings gives none, silently.
  EXPECT_FALSE(font_with("Empty", truetype_font(cmap_table({{3, 1, cmap_format4({})}})), true).embedded_truetype_cmap());
  // Still the one message from the "Bad" font, so the empty cmap added none.
  EXPECT_EQ(sink.messages().size(), 1u);
  // One set at load is kept.
  FontInfo preset = font_with("Preset", "garbage!", true);
  // The program is unreadable on purpose: if the accessor parsed it instead of keeping the preset
  // value, the mapping from glyph 1 to 'x' could not come out.
  TrueTypeCmap given;
  given.glyph_to_unicode = SortedMap<std::uint16_t, char32_t>{{1, U'x'}};
  preset.truetype_cmap.set(given);
  ASSERT_TRUE(preset.embedded_truetype_cmap());
  EXPECT_EQ(preset.embedded_truetype_cmap()->unicode_for_glyph(1), U'x');
}

TEST(LazyProgramData, NoNamesInAPostFormat3Program) {
  const std::string program = fixture_011_arial();
  ASSERT_FALSE(program.empty());
  const FontInfo font = font_with("AAAAAA+ArialMT", program, true);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  // The whole table and the single lookup both have to report nothing. The reason is logged at
  // Debug, which is why the sink listens at that level.
  EXPECT_FALSE(font.embedded_glyph_names());
  EXPECT_EQ(font.glyph_name_for_gid(5), std::nullopt);
  EXPECT_TRUE(sink.contains(
      "Font 'AAAAAA+ArialMT': embedded program has no usable glyph names (post Format 3 or stripped)"));
}

TEST(LazyProgramData, NamesFromTheCffCharsetOfAWrappedProgram) {
  const std::string cff = fixture_021_sfrm0900();
  ASSERT_FALSE(cff.empty());
  // The flag is false because the program is CFF; names do not depend on it.
  const FontInfo font = font_with("VTKHKO+SFRM0900", wrap_raw_cff_in_opentype(cff), false);
  platform::log::CaptureSink sink(platform::log::Level::Info);
  // The charset covers glyphs 0 to 38. Glyph 0 has no usable name, 38 is the last one with a name,
  // and 39 is the first id past the end.
  EXPECT_EQ(font.glyph_name_for_gid(34), "fi");
  EXPECT_EQ(font.glyph_name_for_gid(0), std::nullopt);
  EXPECT_EQ(font.glyph_name_for_gid(38), "ff");
  EXPECT_EQ(font.glyph_name_for_gid(39), std::nullopt);  // the wrapper's maxp says 256; the program has 39
  ASSERT_TRUE(font.embedded_glyph_names());
  EXPECT_EQ(font.embedded_glyph_names()->size(), 39u);
  // The table has 39 slots but 38 names, as slot 0 is empty. The count is logged once, although
  // the names are asked for several times.
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"Font 'VTKHKO+SFRM0900': cached 38 embedded glyph names "
                                                      "(post/charset) for \u00a79.10.2 Priority 3c fallback"});
}

// A name asked alone is looked up in the program's tables, not in the table
// of every glyph: both answer alike for every id, named or not, and past
// the ids the tables name, whether logging counts the names or not.
TEST(LazyProgramData, SingleNamesAgreeWithTheTable) {
  const std::string cff = fixture_021_sfrm0900();
  ASSERT_FALSE(cff.empty());
  // Glyphs 0 to 3 have post entries and the font below has 6 glyphs, so this program covers named
  // ids, unnamed ids inside post and ids that post does not reach.
  const std::string post = post_format2({0, 36, 0, 258}, {"my.alt"});
  const std::vector<std::pair<std::string, bool>> programs = {
      {wrap_raw_cff_in_opentype(cff), false}, {truetype_font(cmap_table({}), 6, 1000, {{"post", post}}), true}};
  for (const bool logging : {false, true}) {
    // The optional sink lives for one round of the loop, so the first round runs without a capture
    // and the second with one.
    std::optional<platform::log::CaptureSink> sink;
    if (logging) sink.emplace(platform::log::Level::Info);
    for (const auto& [program, truetype] : programs) {
      // Two separate objects: a table built inside the first could otherwise answer the single
      // lookups and hide a difference.
      const FontInfo single = font_with("S", program, truetype);
      const FontInfo table = font_with("T", program, truetype);
      const auto& names = table.embedded_glyph_names();
      ASSERT_TRUE(names);
      // Three ids past the table are tried too. With 6 slots the loop runs from 0 to 8, and from 6
      // on the expected answer is no name.
      for (std::uint16_t gid = 0; gid < names->size() + 3; ++gid) {
        const auto expected = gid < names->size() ? (*names)[gid] : std::nullopt;
        EXPECT_EQ(single.glyph_name_for_gid(gid), expected) << gid;
      }
    }
  }
}

TEST(LazyProgramData, PostNamesThenCharset) {
  // post format 2 names glyph 1 "A" (standard order 36), glyph 3 "my.alt", glyph 2 ".notdef".
  const std::string post = post_format2({0, 36, 0, 258}, {"my.alt"});
  const FontInfo font = font_with("P", truetype_font(cmap_table({}), 6, 1000, {{"post", post}}), true);
  const auto& names = font.embedded_glyph_names();
  ASSERT_TRUE(names);
  // One slot for each of the font's 6 glyphs, though post lists only 4; the last two stay empty.
  EXPECT_EQ(names->size(), 6u);
  EXPECT_EQ(font.glyph_name_for_gid(1), "A");
  EXPECT_EQ(font.glyph_name_for_gid(2), std::nullopt);
  // Indices below 258 pick a standard name, and 258 picks the first string stored in the table
  // itself.
  EXPECT_EQ(font.glyph_name_for_gid(3), "my.alt");
  EXPECT_EQ(font.glyph_name_for_gid(4), std::nullopt);

  // Format 1: the standard Macintosh order.
  const FontInfo standard =
      font_with("S", truetype_font(cmap_table({}), 4, 1000, {{"post", post_table(0x00010000)}}), true);
  // The standard order begins .notdef, .null, nonmarkingreturn, space, which puts "space" at 3 and
  // "A" at 36, since 'A' lies 33 codes after the space.
  EXPECT_EQ(standard.glyph_name_for_gid(3), "space");
  EXPECT_EQ(standard.glyph_name_for_gid(0), std::nullopt);

  // A CFF face: post names first, the charset for glyphs post leaves out.
  CffProgram p;
  // A charset leaves out glyph 0, so these three entries name glyphs 1 to 3 and the glyph count is
  // 4.
  p.charset = charset_format0({*cff_standard_sid("B"), *cff_standard_sid("C"), *cff_standard_sid("D")});
  p.glyphs = 4;
  std::string otto = sfnt(tag_value("OTTO"), {{"CFF ", p.build()},
                                              {"head", head_table(1000)},
                                              {"hhea", hhea_table(800, -200, 4)},
                                              {"maxp", maxp_table(4)},
                                              {"post", post_format2({0, 36}, {})}});
  const FontInfo cff_face = font_with("C", otto, false);
  // Both sources name glyph 1, "A" in post and "B" in the charset, and post wins. Its two entries
  // end there, so glyphs 2 and 3 take "C" and "D" from the charset.
  EXPECT_EQ(cff_face.glyph_name_for_gid(1), "A");
  EXPECT_EQ(cff_face.glyph_name_for_gid(2), "C");
  EXPECT_EQ(cff_face.glyph_name_for_gid(3), "D");

  // A Type 1 program is not a face: no names.
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_FALSE(font_with("T1", "%!PS-AdobeFont-1.0: CMR10\n/Encoding StandardEncoding def", false)
                   .embedded_glyph_names());
  EXPECT_TRUE(sink.contains("Font 'T1': embedded program not readable for glyph names: unknown font format"));
}

}  // namespace
}  // namespace pdf_kolim
