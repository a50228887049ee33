/*
 * Checks how the CFF reader finds a font program's encoding, its map from codes or CIDs to glyph
 * IDs, and the scale of its font matrix. Most tests set fields of a CffProgram, build the bytes
 * and compare the resulting maps; a program is changed and rebuilt between steps, so later checks
 * depend on earlier settings. parse_cff_encoding yields characters, read_cff_code_to_gid yields
 * glyphs for simple fonts, and read_cff_cid_to_gid does so for CID-keyed ones. Damaged input has
 * to give no result, and real font programs close the set.
 */
#include "pdf_kolim/fonts/cff_encoding.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"
#include "font_program_fixtures.h"
#include "pdf_kolim/fonts/font_tables.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace testing;
using CharMap = ByteCodeMap<char32_t>;
using GidMap = ByteCodeMap<std::uint16_t>;
using CidMap = SortedMap<std::uint16_t, std::uint16_t>;
using Names = std::unordered_map<std::uint8_t, std::string>;

// The name must be one of the CFF standard strings, since the result is dereferenced without a
// check.
std::uint16_t sid(std::string_view name) { return *cff_standard_sid(name); }

const FontEncoding kStandard = font_encoding::Standard{};
const FontEncoding kMacRoman = font_encoding::Standard{"MacRomanEncoding"};
const FontEncoding kWinAnsi = font_encoding::Standard{"WinAnsiEncoding"};
const FontEncoding kIdentity = font_encoding::Identity{};
const FontEncoding kCustom = font_encoding::Custom{};

// The ROS operator with operands 0 0 0.
const std::string kRos = "\x8b\x8b\x8b\x0c\x1e";

TEST(CffEncoding, PredefinedEncodings) {
  CffProgram p;  // Encoding 0, charset 0
  const std::string standard = p.build();
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_EQ(parse_cff_encoding(standard), std::nullopt);
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"CFF uses StandardEncoding (predefined)"});
  for (const FontEncoding& e : {kStandard, kMacRoman, kWinAnsi, kIdentity, kCustom})
    EXPECT_EQ(read_cff_code_to_gid(standard, e, {}), std::nullopt);
  EXPECT_EQ(read_cff_cid_to_gid(standard), std::nullopt);

  p.encoding_id = 1;
  EXPECT_EQ(parse_cff_encoding(p.build()), std::nullopt);
  EXPECT_TRUE(sink.contains("CFF uses ExpertEncoding (predefined)"));
  // The length is given because the literal holds a zero byte, at which a plain string_view would
  // end. The first byte is the major version.
  EXPECT_EQ(parse_cff_encoding(std::string_view("\x02\x00\x04\x04", 4)), std::nullopt);
  EXPECT_TRUE(sink.contains("CFF version 2 not supported (expected 1)"));
  // Three bytes are one short of the CFF header.
  EXPECT_EQ(parse_cff_encoding(std::string_view("\x01\x00\x04", 3)), std::nullopt);
}

TEST(CffEncoding, StandardEncodingWithCustomCharset) {
  CffProgram p;
  p.charset = charset_format0({sid("A"), sid("B")});
  // A charset leaves out glyph 0, which is .notdef, so two names need three glyphs.
  p.glyphs = 3;
  const std::string program = p.build();
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  // In this fallback the keys are glyph IDs, not character codes: A is glyph 1, while the
  // code-to-glyph maps below use 65.
  EXPECT_EQ(parse_cff_encoding(program), (CharMap{{1, U'A'}, {2, U'B'}}));
  EXPECT_TRUE(sink.contains("CFF StandardEncoding + custom charset; building charset-based map"));
  EXPECT_TRUE(sink.contains("CFF charset-based fallback: 2 character mappings"));
  // By names under StandardEncoding, and by the program's own encoding for Identity.
  EXPECT_EQ(read_cff_code_to_gid(program, kStandard, {}), (GidMap{{65, 1}, {66, 2}}));
  EXPECT_EQ(read_cff_code_to_gid(program, kIdentity, {}), (GidMap{{65, 1}, {66, 2}}));
  EXPECT_TRUE(sink.contains("CFF StandardEncoding\u2192charset GID mapping: 2 entries"));
}

TEST(CffEncoding, CharsetStopsAtTheGlyphCount) {
  // Bytes after a short charset are no glyph names: with 2 glyphs only GID 1 counts.
  CffProgram p;
  p.charset = charset_format0({sid("A"), sid("B")});
  p.glyphs = 2;
  EXPECT_EQ(parse_cff_encoding(p.build()), (CharMap{{1, U'A'}}));
  EXPECT_EQ(read_cff_code_to_gid(p.build(), kIdentity, {}), (GidMap{{65, 1}}));
}

TEST(CffEncoding, CustomEncodingRangesAndSupplements) {
  CffProgram p;
  p.charset = charset_format0({sid("A"), sid("B"), sid("space"), sid("a")});
  // Format 1 with supplements: ranges (65, 2) and (97, 0), supplement (32, SID 1).
  p.encoding = Bytes().u8(0x81).u8(2).u8(65).u8(2).u8(97).u8(0).u8(1).u8(32).u16(1).str();
  p.glyphs = 5;
  const std::string program = p.build();
  ASSERT_EQ(sid("space"), 1);
  // Glyph IDs run on through the ranges: codes 65 to 67 take glyphs 1 to 3, and 97 takes glyph 4.
  // The supplement adds code 32 by name, and since the charset puts "space" at glyph 3, codes 67
  // and 32 share that glyph.
  EXPECT_EQ(read_cff_code_to_gid(program, kIdentity, {}), (GidMap{{65, 1}, {66, 2}, {67, 3}, {97, 4}, {32, 3}}));
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_EQ(parse_cff_encoding(program), (CharMap{{65, U'A'}, {66, U'B'}, {67, U' '}, {97, U'a'}, {32, U' '}}));
  EXPECT_TRUE(sink.contains("CFF built-in encoding parsed: 5 character mappings"));

  // Format 0: code i selects GID i; a later entry for a code wins.
  p.encoding = Bytes().u8(0).u8(3).u8(0x41).u8(0x42).u8(0x41).str();
  // Code 0x41 stands first and third, so it ends at glyph 3 and not at glyph 1.
  EXPECT_EQ(read_cff_code_to_gid(p.build(), kIdentity, {}), (GidMap{{0x41, 3}, {0x42, 2}}));
  EXPECT_EQ(parse_cff_encoding(p.build()), (CharMap{{0x41, U' '}, {0x42, U'B'}}));
  // Unknown format, and a predefined Expert charset.
  p.encoding = Bytes().u8(2).u8(1).u8(0x41).str();
  EXPECT_EQ(read_cff_code_to_gid(p.build(), kIdentity, {}), std::nullopt);
  EXPECT_EQ(parse_cff_encoding(p.build()), std::nullopt);
  p.encoding = Bytes().u8(0).u8(1).u8(0x41).str();
  // The custom charset has to go, or charset_id would not be used.
  p.charset.reset();
  p.charset_id = 1;
  EXPECT_EQ(parse_cff_encoding(p.build()), std::nullopt);
  EXPECT_TRUE(sink.contains("CFF uses predefined charset 1"));
  // Mapping codes to glyphs needs no glyph names here, so it still works where the character map
  // above gives none.
  EXPECT_EQ(read_cff_code_to_gid(p.build(), kIdentity, {}), (GidMap{{0x41, 1}}));
  // The identity charset: GID = SID.
  p.charset_id = 0;
  p.encoding = Bytes().u8(0).u8(1).u8(0x41).str();
  EXPECT_EQ(parse_cff_encoding(p.build()), (CharMap{{0x41, U' '}}));  // GID 1 is SID 1, "space"
}

TEST(CffEncoding, CodeToGidThroughGlyphNames) {
  CffProgram p;
  p.strings = {"Euro"};
  // The standard strings have IDs 0 to 390, so 391 is the first entry of the program's own
  // strings, "Euro". As the seventh name it becomes glyph 7.
  p.charset = charset_format0({sid("A"), sid("B"), sid("emdash"), sid("currency"), sid("quoteright"), sid("C"), 391});
  p.glyphs = 8;
  const std::string program = p.build();
  const Names euro = {{128, "Euro"}, {65, "nosuchglyph"}};
  // Identity is left out because it follows the program's own encoding rather than glyph names.
  // Code 65 is "A" in the base encodings used here.
  for (const FontEncoding& e : {kStandard, kMacRoman, kWinAnsi, kCustom}) {
    auto map = read_cff_code_to_gid(program, e, euro);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at(128), 7);
    EXPECT_EQ(map->at(65), 1);  // an unknown /Differences name falls back to the base name
  }
  auto standard = read_cff_code_to_gid(program, kStandard, {});
  ASSERT_TRUE(standard);
  // StandardEncoding has emdash at 208 and quoteright at 39, and nothing at 130.
  EXPECT_EQ(standard->at(208), 3);
  EXPECT_EQ(standard->at(39), 5);
  EXPECT_FALSE(standard->contains(130));
  auto mac = read_cff_code_to_gid(program, kMacRoman, {});
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->at(219), 4);
  // MacRomanEncoding defines no glyph at 240. At 208 it has endash, which this charset lacks, so
  // that code stays out of the map instead of going to glyph 0.
  EXPECT_FALSE(mac->contains(240));
  EXPECT_FALSE(mac->contains(208));
}

TEST(CffEncoding, CidKeyedPrograms) {
  CffProgram p;
  p.top_dict_prefix = kRos;
  p.charset = charset_format0({1, 1, 5});
  p.glyphs = 4;
  // In a CID-keyed program the charset lists CIDs instead of names. CID 1 stands at glyphs 1 and 2
  // and the first one is kept, unlike a repeated code in an encoding, where the last wins.
  EXPECT_EQ(read_cff_cid_to_gid(p.build()), (CidMap{{0, 0}, {1, 1}, {5, 3}}));
  // Format 2 ranges, cut at the glyph count.
  p.charset = Bytes().u8(2).u16(10).u16(100).str();
  // The range runs from CID 10 to 110, but four glyphs leave room only for glyphs 1 to 3.
  EXPECT_EQ(read_cff_cid_to_gid(p.build()), (CidMap{{0, 0}, {10, 1}, {11, 2}, {12, 3}}));
  // Not CID-keyed, no CharStrings, a predefined charset, an unreadable operand first.
  CffProgram plain = p;
  plain.top_dict_prefix.clear();
  EXPECT_EQ(read_cff_cid_to_gid(plain.build()), std::nullopt);
  CffProgram no_glyphs = p;
  no_glyphs.glyphs.reset();
  EXPECT_EQ(read_cff_cid_to_gid(no_glyphs.build()), std::nullopt);
  CffProgram predefined = p;
  predefined.charset.reset();
  EXPECT_EQ(read_cff_cid_to_gid(predefined.build()), std::nullopt);
  CffProgram bad_operand = p;
  // The byte 0xff is reserved in DICT data, and the valid ROS operator behind it does not make up
  // for that.
  bad_operand.top_dict_prefix = "\xff" + kRos;
  EXPECT_EQ(read_cff_cid_to_gid(bad_operand.build()), std::nullopt);
}

TEST(CffEncoding, DamagedStructuresGiveNone) {
  CffProgram p;
  p.charset = charset_format0({sid("A"), sid("B")});
  p.glyphs = 3;
  p.top_dict_prefix = dict_real("0.001") + "\x8b\x8b" + dict_real("0.001") + "\x8b\x8b\x0c\x07";
  const std::string good = p.build();
  // The undamaged program must read first; otherwise the empty results below would prove nothing.
  ASSERT_TRUE(parse_cff_encoding(good));
  ASSERT_TRUE(cff_font_matrix_scale(good).uniform);
  // An INDEX offset takes 1 to 4 bytes, so 0 and 5 are the nearest values on either side. Byte 6
  // follows the 4-byte header and the 2-byte count.
  for (char off_size : {'\0', '\5'}) {
    std::string bad = good;
    bad[6] = off_size;  // the Name INDEX's offSize
    EXPECT_EQ(parse_cff_encoding(bad), std::nullopt);
    EXPECT_EQ(read_cff_code_to_gid(bad, kStandard, {}), std::nullopt);
    EXPECT_EQ(read_cff_code_to_gid(bad, kIdentity, {}), std::nullopt);
    EXPECT_FALSE(cff_font_matrix_scale(bad).uniform);
  }
  // Every prefix of the program: a result or none, never a read past the end.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::string_view cut(good.data(), n);
    (void)parse_cff_encoding(cut);
    (void)read_cff_code_to_gid(cut, kStandard, {});
    (void)read_cff_cid_to_gid(cut);
    (void)cff_font_matrix_scale(cut);
  }
  // An OpenType container whose CFF table runs past the end has none.
  std::string container = sfnt(tag_value("OTTO"), {{"CFF ", good}});
  EXPECT_TRUE(parse_cff_encoding(container));
  container.resize(container.size() - 8);
  EXPECT_EQ(parse_cff_encoding(container), std::nullopt);
  // ... but a later good record is still found; the first record that fits decides.
  std::string two = sfnt(tag_value("OTTO"), {{"CFF ", "\x02"}, {"CFF ", good}});
  // The one-byte first table lies within the file, so it is chosen, and its failure to parse does
  // not lead on to the second.
  EXPECT_EQ(parse_cff_encoding(two), std::nullopt);
  // A table record follows the 12-byte sfnt header and keeps its big-endian length at offset 12,
  // so this sets the top byte and the length becomes 0x7f000001.
  two[12 + 12] = '\x7f';  // the first record's length now passes the end
  EXPECT_TRUE(parse_cff_encoding(two));
}

TEST(CffEncoding, FontMatrixScale) {
  struct Case {
    std::string matrix;
    bool uniform;
    double scale;
  };
  // Builds the DICT bytes of a FontMatrix. Zeros are written as one-byte integers and other values
  // as reals, so both operand kinds appear in one matrix.
  auto m = [](std::initializer_list<std::string_view> values) {
    std::string out;
    for (std::string_view v : values) out += v == "0" ? std::string("\x8b") : dict_real(v);
    return out + "\x0c\x07";
  };
  // A matrix is uniform when its two scales are equal and positive and it has no skew. An absent
  // matrix is not treated as the usual 0.001, and an entry with too few operands does not hide a
  // good one after it.
  const Case cases[] = {
      {m({"0.001", "0", "0", "0.001", "0", "0"}), true, 0.001},
      {m({"0.001", "0", "0.0002", "0.001", "0", "0"}), false, 0},
      {m({"0.0005", "0", "0", "0.0005", "0", "0"}), true, 0.0005},
      {m({"1E-3", "0", "0", "1E-3", "0", "0"}), true, 0.001},
      {m({"-0.001", "0", "0", "-0.001", "0", "0"}), false, 0},
      {m({"0.001", "0", "0", "0.002", "0", "0"}), false, 0},
      {"\x8c\x8b\x8b\x8c\x8b\x8b\x0c\x07", true, 1.0},            // integers 1 0 0 1 0 0
      {"\x8b\x8b\x0c\x07" + m({"0.01", "0", "0", "0.01", "0", "0"}), true, 0.01},  // too few operands: passed over
      {"", false, 0},
      {"\x1e\x1a\x0c\x07", false, 0},  // a real without its end nibble
  };
  for (const Case& c : cases) {
    CffProgram p;
    p.top_dict_prefix = c.matrix;
    const CffFontMatrixScale s = cff_font_matrix_scale(p.build());
    EXPECT_EQ(s.uniform, c.uniform);
    // The scale has a meaning only for a uniform matrix, so it is not compared otherwise.
    if (c.uniform) {
      EXPECT_DOUBLE_EQ(s.scale, c.scale);
    }
  }
}

TEST(CffEncoding, Sfrm0900Fixture) {
  const std::string program = fixture_021_sfrm0900();
  ASSERT_EQ(program.size(), 5820u);
  const Names differences = {{27, "ff"}, {28, "fi"}};
  auto gids = read_cff_code_to_gid(program, kWinAnsi, differences);
  ASSERT_TRUE(gids);
  // Codes 27 and 28 come from the differences; 102 is not listed there and gets its glyph from the
  // WinAnsi name "f".
  EXPECT_EQ(gids->at(27), 38);
  EXPECT_EQ(gids->at(28), 34);
  EXPECT_EQ(gids->at(102), 25);
  auto builtin = parse_cff_encoding(program);
  ASSERT_TRUE(builtin);
  EXPECT_EQ(builtin->at(28), U'\uFB01');
  EXPECT_EQ(builtin->at(65), U'A');

  const std::string wrapped = wrap_raw_cff_in_opentype(program);
  EXPECT_EQ(wrapped.size(), 5996u);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  // Wrapping adds 176 bytes around the CFF table but must not change what is read from it.
  EXPECT_EQ(parse_cff_encoding(wrapped), builtin);
  EXPECT_TRUE(sink.contains("Extracted CFF table (5820 bytes) from OpenType wrapper (5996 bytes)"));
  EXPECT_EQ(read_cff_code_to_gid(wrapped, kWinAnsi, differences), gids);
  // The other two programs of the file read too.
  EXPECT_TRUE(parse_cff_encoding(fixture_021_sfti1440()));
  EXPECT_TRUE(parse_cff_encoding(fixture_021_sfti1200()));
}

}  // namespace
}  // namespace pdf_kolim
